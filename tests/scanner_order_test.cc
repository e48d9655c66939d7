// Target order, close requests and record lifetime, on the simulated desktop
// where the test picks the handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/uTPellamo.h"
#include "tests/sim_fixture.h"

namespace {

// Checks on the simulated desktop that TPellamo orders its targets by handle, sends WM_CLOSE in
// that order, makes new records for each scan and switches its timer off. AddForms lists the forms
// in an order the test chooses, and HandlesOf shows what the scanner made of it. Where a test
// compares the log, it first empties it with TakeLog, so that earlier calls don't count.
class ScannerOrderTest : public SimDesktopTest {
 protected:
  // Adds WinCron forms in the given listing order, labelled by handle.
  void AddForms(const std::vector<winsys::Handle>& handles) {
    winsys::Handle main =
        desktop_.Add({.text = "WinCron", .window_class = "ThunderRT6Main"});
    for (winsys::Handle handle : handles) {
      // LabelOf is asked before the window exists, so it yields the handle as text, such as 0x100,
      // and the log then shows that.
      desktop_.Add({.handle = handle,
                    .label = desktop_.LabelOf(handle),
                    .window_class = "ThunderRT6FormDC",
                    .owner = main});
    }
  }

  // Keeps the order of Targets and does no sorting, so a comparison tests the scanner's own order.
  static std::vector<winsys::Handle> HandlesOf(const TPellamo& scanner) {
    std::vector<winsys::Handle> handles;
    for (const auto& target : scanner.Targets) {
      handles.push_back(target->Handle);
    }
    return handles;
  }
};

// Arms the scanner's timer, which nothing in the tool does, so that a test
// sees the scanner switch it off.
void ArmTimer(TPellamo& scanner) {
  scanner.Timer.SetOnTimer([](TTimer&) {});
  scanner.Timer.SetEnabled(true);
}

const char kTimerKilled[] = "KillTimer timer 1";

TEST_F(ScannerOrderTest, SortsTargetsByUnsignedHandle) {
  // Read as a signed 32-bit number, 0x80000010 would be negative and sort first. Unsigned, it
  // comes right after 0x7FFFFFFE.
  AddForms({0x300, 0x80000010, 0x100, 0x7FFFFFFE, 0x200});
  TPellamo scanner(0);
  scanner.Scan();
  EXPECT_EQ(HandlesOf(scanner),
            (std::vector<winsys::Handle>{0x100, 0x200, 0x300, 0x7FFFFFFE,
                                         0x80000010}));
}

TEST_F(ScannerOrderTest, ClosesInHandleOrderNotListingOrder) {
  AddForms({0x300, 0x100, 0x200});
  TPellamo scanner(0);
  ArmTimer(scanner);
  desktop_.TakeLog();
  scanner.CloseAll();
  EXPECT_TRUE(LogsMatch(
      {"EnumWindows", "EnumChildWindows 0x100", "EnumChildWindows 0x200",
       "EnumChildWindows 0x300", "0x100 WM_CLOSE", "0x200 WM_CLOSE",
       "0x300 WM_CLOSE", kTimerKilled},
      desktop_.log()));
  EXPECT_FALSE(scanner.Timer.Enabled());
}

TEST_F(ScannerOrderTest, EmptyScanSendsNothingAndLeavesTheTimerOff) {
  TPellamo scanner(0);
  desktop_.TakeLog();
  ArmTimer(scanner);
  EXPECT_TRUE(LogsMatch({kTimerKilled, kTimerKilled, "SetTimer timer 1 1000"},
                        desktop_.TakeLog()));
  scanner.Scan();
  EXPECT_TRUE(scanner.Targets.empty());
  EXPECT_FALSE(scanner.Timer.Enabled());
  EXPECT_TRUE(LogsMatch({"EnumWindows", kTimerKilled}, desktop_.TakeLog()));

  ArmTimer(scanner);
  desktop_.TakeLog();
  scanner.CloseAll();
  EXPECT_TRUE(scanner.Targets.empty());
  EXPECT_FALSE(scanner.Timer.Enabled());
  EXPECT_TRUE(LogsMatch({"EnumWindows", kTimerKilled}, desktop_.TakeLog()));
  // A null target is accepted and sends nothing.
  scanner.CloseTarget(nullptr);
  EXPECT_TRUE(LogsMatch({}, desktop_.log()));
}

TEST_F(ScannerOrderTest, EachScanMakesFreshRecords) {
  AddForms({0x100});
  TPellamo scanner(0);
  scanner.Scan();
  ASSERT_EQ(scanner.Targets.size(), 1u);
  // The form has no button, so a scan leaves the caption empty; this mark would survive only if
  // the record were reused.
  scanner.Targets[0]->ButtonCaption = "from the first scan";
  scanner.Scan();
  ASSERT_EQ(scanner.Targets.size(), 1u);
  EXPECT_EQ(scanner.Targets[0]->ButtonCaption, "");
  EXPECT_EQ(scanner.Current, nullptr);
}

}  // namespace
