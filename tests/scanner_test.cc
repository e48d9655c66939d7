// Runs on both window systems: which top-level windows become targets, and
// the companion-instance flag.
#include <gtest/gtest.h>

#include <string>

#include "scanner/uTPellamo.h"
#include "tests/desktop_builder.h"

namespace {

// Runs the scanner against windows from DesktopBuilder and checks two decisions: whether a window
// is a target, which rests on its owner's text and its own class, and whether a companion instance
// is running. Each table case builds its own desktop, whose destructor removes the windows before
// the next case starts. A Candidate is one such case with the expected answer.
struct Candidate {
  const char* owner_text;
  const char* window_class;
  bool is_target;
};

TEST(ScannerTest, TargetsFormsOwnedByWinCronByExactOwnerTextAndClass) {
  const Candidate kCases[] = {
      {"WinCron", "ThunderRT6FormDC", true},
      {"WinCron", "ThunderRTForm", true},
      {"wincron", "ThunderRT6FormDC", false},
      {"WinCron ", "ThunderRT6FormDC", false},
      {"WINCRON", "ThunderRTForm", false},
      {"WinCron", "#32770", false},          // a dialog of WinCron's
      {"WinCron", "ThunderRT6Main", false},  // any other class
      // Only the two form classes exactly.
      {"WinCron", "ThunderRT6Form", false},
      {"WinCron", "ThunderRT6FormDCX", false},
      {"WinCron", "ThunderRTForm1", false},
      {"Pellamo", "ThunderRT6FormDC", false},
  };
  for (const Candidate& c : kCases) {
    DesktopBuilder desktop;
    // The owner's class is not one of WinCron's, yet the first two cases are targets: only its
    // text counts.
    winsys::Handle owner = desktop.TopLevel(c.owner_text, "ScannerTestMain");
    winsys::Handle form = desktop.TopLevel("Jobs", c.window_class, owner);

    TPellamo scanner(0);
    scanner.Scan();
    bool found = false;
    for (const auto& target : scanner.Targets) {
      // Looks for the test's own form by handle, so other targets on a real desktop don't disturb
      // the result.
      if (target->Handle != form) continue;
      found = true;
      EXPECT_EQ(target->Text, "Jobs");
      EXPECT_EQ(target->WindowClass, c.window_class);
    }
    EXPECT_EQ(found, c.is_target)
        << '"' << c.owner_text << "\" / " << c.window_class;
  }
}

TEST(ScannerTest, UnownedWindowTitledWinCronIsNoTarget) {
  DesktopBuilder desktop;
  // Text and class would both pass, but there is no owner whose text could match.
  desktop.TopLevel("WinCron", "ThunderRT6FormDC");
  TPellamo scanner(0);
  scanner.Scan();
  EXPECT_TRUE(scanner.Targets.empty());
}

TEST(ScannerTest, NotesCompanionInstanceUnlessItIsItsOwnWindow) {
  // Created outside the block so that it outlives the companion window and can scan again without
  // it.
  TPellamo scanner(0);
  {
    DesktopBuilder desktop;
    winsys::Handle owner = desktop.TopLevel("Pellamo", "ScannerTestMain");
    winsys::Handle instance =
        desktop.TopLevel("Pellamo Instance", "TForm1", owner);

    // Given the companion window's handle as its own, this scanner must leave that window out,
    // though text, class and owner all match.
    TPellamo itself(instance);
    itself.Scan();
    EXPECT_FALSE(itself.OtherInstanceRunning);

    // The same window counts for this scanner, which was given 0 as its own handle.
    scanner.Scan();
    EXPECT_TRUE(scanner.OtherInstanceRunning);
  }
  // The flag outlives the window that set it.
  scanner.Scan();
  EXPECT_TRUE(scanner.OtherInstanceRunning);
  EXPECT_TRUE(scanner.Targets.empty());
}

TEST(ScannerTest, CompanionLookalikesAreIgnored) {
  struct Lookalike {
    const char* owner_text;
    const char* text;
    const char* window_class;
  };
  // Each row differs from a real companion in one detail: the owner's text, the window's text or
  // the class.
  const Lookalike kCases[] = {
      {"pellamo", "Pellamo Instance", "TForm1"},
      {"Pellamo", "Pellamo instance", "TForm1"},
      {"Pellamo", "Pellamo Instance", "TForm2"},
      // A window owned by WinCron is never taken for a companion.
      {"WinCron", "Pellamo Instance", "TForm1"},
  };
  for (const Lookalike& c : kCases) {
    DesktopBuilder desktop;
    winsys::Handle owner = desktop.TopLevel(c.owner_text, "ScannerTestMain");
    desktop.TopLevel(c.text, c.window_class, owner);
    TPellamo scanner(0);
    scanner.Scan();
    EXPECT_FALSE(scanner.OtherInstanceRunning)
        << c.owner_text << " / " << c.text << " / " << c.window_class;
  }
}

}  // namespace
