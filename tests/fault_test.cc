// Faults of the outside world, on the simulated desktop: windows that go or
// come while a scan runs, forms that destroy themselves, a copy of WinCron
// that stops responding, a text box longer than the read limit, and output
// that fails part-way through a run. Each
// run ends as the README documents; the host-asan build checks that nothing
// leaks and that nothing gone is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shutdown_loop.h"
#include "scanner/uTPellamo.h"
#include "tests/sim_fixture.h"

namespace {

using Log = std::vector<std::string>;
using winsys::Handle;

// The scanner's timer is switched off when it is created and killed once
// more when it is destroyed.
const char kTimerOff[] = "KillTimer timer 1";

class FaultTest : public SimDesktopTest {
 protected:
  // form1 (0x100) holds a button and a text box, form2 (0x200) a button;
  // both are owned by the WinCron main window.
  void AddTwoForms() {
    Handle main = desktop_.Add(
        {.label = "main", .text = "WinCron", .window_class = "ThunderRT6Main"});
    for (Handle form : {0x100, 0x200}) {
      desktop_.Add({.handle = form,
                    .label = form == 0x100 ? "form1" : "form2",
                    .window_class = "ThunderRT6FormDC",
                    .owner = main});
    }
    desktop_.Add({.label = "btn1",
                  .text = "Run",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x100});
    desktop_.Add({.label = "txt1",
                  .text = "jobs",
                  .window_class = "ThunderRT6TextBox",
                  .parent = 0x100});
    desktop_.Add({.label = "btn2",
                  .text = "OK",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x200});
  }

  winsys::SimWindow& Window(const std::string& label) {
    return *desktop_.Find(desktop_.FindByLabel(label));
  }

  int Run() {
    RecordedOutput out;
    return RunQuenderfall({}, out);
  }
};

TEST_F(FaultTest, WindowGoneBetweenListingAndReadingIsPassedOver) {
  struct Case {
    const char* gone;  // destroyed as the enumeration reaches it
    Log scan;
    std::vector<Handle> targets;
    std::vector<std::string> left;  // the top-level windows after the scan
  };
  const Case kCases[] = {
      {"form1",
       {"EnumWindows", "EnumChildWindows form2", "btn2 BM_CLICK"},
       {0x200},
       {"main", "form2"}},
      // The forms it owns go with it, before the listing reaches them.
      {"main", {"EnumWindows"}, {}, {}},
      {"btn1",
       {"EnumWindows", "EnumChildWindows form1", "txt1 WM_GETTEXTLENGTH",
        "txt1 WM_GETTEXT 5", "EnumChildWindows form2", "btn2 BM_CLICK"},
       {0x100, 0x200},
       {"main", "form1", "form2"}},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    AddTwoForms();
    Handle gone = desktop_.FindByLabel(c.gone);
    desktop_.set_on_enumerate([this, gone](Handle window) {
      if (window == gone) desktop_.Destroy(window);
    });
    TPellamo scanner(0);
    desktop_.TakeLog();
    scanner.Scan();
    std::vector<Handle> targets;
    for (const auto& target : scanner.Targets)
      targets.push_back(target->Handle);
    EXPECT_EQ(targets, c.targets) << c.gone;
    EXPECT_TRUE(LogsMatch(c.scan, desktop_.log())) << c.gone;
    std::vector<std::string> left;
    for (Handle window : desktop_.TopLevelWindows()) {
      left.push_back(desktop_.LabelOf(window));
    }
    EXPECT_EQ(left, c.left) << c.gone;
  }
}

// The forms found by a scan stay counted in that pass even when a click of
// the scan has destroyed them; the close requests go only to those left.
TEST_F(FaultTest, FormDestroyedByAClickIsCountedButNotAskedToClose) {
  struct Case {
    const char* destroyed;  // by a click on btn1
    Log run;
  };
  const Case kCases[] = {
      {"form1",  // the form of the clicked button: txt1 is gone unread
       {kTimerOff, "EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
        "EnumChildWindows form2", "btn2 BM_CLICK",
        "stdout 2 WinCron(s) found - starting to kill", "EnumWindows",
        "EnumChildWindows form2", "btn2 BM_CLICK", "form2 WM_CLOSE",
        "Sleep 500", "EnumWindows", kTimerOff}},
      {"form2",  // a form still to be inspected, now known by handle only
       {kTimerOff, "EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
        "txt1 WM_GETTEXTLENGTH", "txt1 WM_GETTEXT 5", "EnumChildWindows 0x200",
        "stdout 2 WinCron(s) found - starting to kill", "EnumWindows",
        "EnumChildWindows form1", "btn1 BM_CLICK", "txt1 WM_GETTEXTLENGTH",
        "txt1 WM_GETTEXT 5", "form1 WM_CLOSE", "Sleep 500", "EnumWindows",
        kTimerOff}},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    AddTwoForms();
    Handle destroyed = desktop_.FindByLabel(c.destroyed);
    Window("btn1").on_click = [this, destroyed] {
      desktop_.Destroy(destroyed);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(LogsMatch(c.run, desktop_.log())) << c.destroyed;
  }
}

// A scan sees the windows its listing delivered: a form that appears later
// is found by the scan in CloseAll and closed in the same pass, first, as
// its handle is the lowest.
TEST_F(FaultTest, FormAppearingDuringAScanIsClosedInTheSamePass) {
  const Log kRun = {kTimerOff,
                    "EnumWindows",
                    "EnumChildWindows form1",
                    "btn1 BM_CLICK",
                    "stdout 1 WinCron(s) found - starting to kill",
                    "EnumWindows",
                    "EnumChildWindows late",
                    "EnumChildWindows form1",
                    "btn1 BM_CLICK",
                    "late WM_CLOSE",
                    "form1 WM_CLOSE",
                    "Sleep 500",
                    "EnumWindows",
                    kTimerOff};
  for (bool on_click : {true, false}) {
    desktop_.Reset();
    Handle main = desktop_.Add(
        {.label = "main", .text = "WinCron", .window_class = "ThunderRT6Main"});
    desktop_.Add({.handle = 0x100,
                  .label = "form1",
                  .window_class = "ThunderRT6FormDC",
                  .owner = main});
    desktop_.Add({.label = "btn1",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x100});
    auto appear = [this, main] {
      if (desktop_.FindByLabel("late") != 0) return;
      desktop_.Add({.handle = 0x80,
                    .label = "late",
                    .window_class = "ThunderRTForm",
                    .owner = main});
    };
    if (on_click) {
      Window("btn1").on_click = appear;
    } else {  // as the first listing reaches form1
      desktop_.set_on_enumerate([appear](Handle window) {
        if (window == 0x100) appear();
      });
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(LogsMatch(kRun, desktop_.log())) << on_click;
  }
}

// Form1's copy of WinCron stops taking messages until the clock reaches
// `until`: nothing is sent to its windows, and the reads come back as from
// a window that has gone.
void Hang(winsys::SimulatedDesktop& desktop, uint64_t until) {
  for (const char* label : {"form1", "btn1", "txt1", "chk1"}) {
    desktop.Find(desktop.FindByLabel(label))->hung_until_ms = until;
  }
}

// A send is skipped when its receiver is not responding as it starts, and
// only then: a live receiver is waited for, however long it takes.
TEST_F(FaultTest, SendSkipsOnlyAReceiverThatIsNotResponding) {
  struct Case {
    const char* what;
    uint64_t hung_until;  // form1's copy, on the clock
    uint32_t start_ms;    // the clock when CloseAll starts
    uint32_t click_ms;    // how long btn2 takes over its click
    Log close_all;
    std::string first_text;  // form1's record
    bool checked;
  };
  const Case kCases[] = {
      {"hung",
       1,
       0,
       0,
       {"EnumWindows", "EnumChildWindows form1", "EnumChildWindows form2",
        "btn2 BM_CLICK", "form2 WM_CLOSE"},
       "",
       false},
      {"responding again",
       1,
       1,
       0,
       {"EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
        "txt1 WM_GETTEXTLENGTH", "txt1 WM_GETTEXT 5", "chk1 BM_GETSTATE",
        "EnumChildWindows form2", "btn2 BM_CLICK", "form1 WM_CLOSE",
        "form2 WM_CLOSE"},
       "jobs",
       true},
      // Form2's slow click ends after form1's hang: both close requests go
      // out.
      {"slow",
       30000,
       0,
       60000,
       {"EnumWindows", "EnumChildWindows form1", "EnumChildWindows form2",
        "btn2 BM_CLICK", "form1 WM_CLOSE", "form2 WM_CLOSE"},
       "",
       false},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    AddTwoForms();
    desktop_.Add({.label = "chk1",
                  .text = "/LOG",
                  .window_class = "ThunderRT6CheckBox",
                  .parent = 0x100,
                  .button_state = 1});
    Hang(desktop_, c.hung_until);
    desktop_.AdvanceClock(c.start_ms);
    Window("btn2").on_click = [this, &c] { desktop_.AdvanceClock(c.click_ms); };
    TPellamo scanner(0);
    desktop_.TakeLog();
    scanner.CloseAll();
    EXPECT_TRUE(LogsMatch(c.close_all, desktop_.log())) << c.what;
    ASSERT_EQ(scanner.Targets.size(), 2u) << c.what;
    EXPECT_EQ(scanner.Targets[0]->FirstText, c.first_text) << c.what;
    EXPECT_EQ(scanner.Targets[0]->Log, c.checked) << c.what;
  }
}

// Two copies of WinCron, one hung for three passes: the other's form is
// clicked and closed in the first pass, and the hung one's once it responds;
// nothing sent meanwhile reaches it late.
TEST_F(FaultTest, HungCopyHoldsUpNeitherTheOtherCopyNorTheLoop) {
  AddTwoForms();
  desktop_.Add(
      {.label = "chk1", .window_class = "ThunderRT6CheckBox", .parent = 0x100});
  Hang(desktop_, 1200);
  const Log kHungScan = {"EnumWindows", "EnumChildWindows form1"};
  const Log kHungPass = {"EnumWindows",
                         "EnumChildWindows form1",
                         "stdout 1 WinCron(s) found - starting to kill",
                         "EnumWindows",
                         "EnumChildWindows form1",
                         "Sleep 500"};
  const Log kForm1Scan = {"EnumChildWindows form1", "btn1 BM_CLICK",
                          "txt1 WM_GETTEXTLENGTH", "txt1 WM_GETTEXT 5",
                          "chk1 BM_GETSTATE"};
  Log run = {kTimerOff,
             // Pass 1, at 0 ms: form2 is worked and closed.
             "EnumWindows", "EnumChildWindows form1", "EnumChildWindows form2",
             "btn2 BM_CLICK", "stdout 2 WinCron(s) found - starting to kill",
             "EnumWindows", "EnumChildWindows form1", "EnumChildWindows form2",
             "btn2 BM_CLICK", "form2 WM_CLOSE", "Sleep 500"};
  // The scan that ends pass 1, and passes 2 and 3, at 500 and 1000 ms.
  for (const Log& part : {kHungScan, kHungPass, kHungScan, kHungPass}) {
    run.insert(run.end(), part.begin(), part.end());
  }
  // At 1500 ms form1 responds again.
  for (int scan = 0; scan < 3; ++scan) {
    run.push_back("EnumWindows");
    run.insert(run.end(), kForm1Scan.begin(), kForm1Scan.end());
    if (scan == 1)
      run.push_back("stdout 1 WinCron(s) found - starting to kill");
  }
  run.insert(run.end(),
             {"form1 WM_CLOSE", "Sleep 500", "EnumWindows", kTimerOff});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(LogsMatch(run, desktop_.log()));
}

TEST_F(FaultTest, TextBoxLongerThanTheReadLimitIsReadUpToIt) {
  Handle main = desktop_.Add({.text = "WinCron", .window_class = "Main"});
  Handle form = desktop_.Add(
      {.label = "form", .window_class = "ThunderRT6FormDC", .owner = main});
  desktop_.Add({.label = "txt",
                .text = std::string(1048586, 'x'),
                .window_class = "ThunderRT6TextBox",
                .parent = form});
  TPellamo scanner(0);
  desktop_.TakeLog();
  scanner.Scan();
  ASSERT_EQ(scanner.Targets.size(), 1u);
  EXPECT_EQ(scanner.Targets[0]->FirstText, std::string(1048576, 'x'));
  EXPECT_TRUE(LogsMatch({"EnumWindows", "EnumChildWindows form",
                         "txt WM_GETTEXTLENGTH", "txt WM_GETTEXT 1048577"},
                        desktop_.log()));
}

TEST_F(FaultTest, OutputFailingInALaterPassEndsTheRunThere) {
  AddTwoForms();
  Window("form2").refuse_closes = 1;
  OutputFailingAfter out(1);
  EXPECT_EQ(RunQuenderfall({}, out), kOutputFailureStatus);
  const Log kRun = {
      kTimerOff,
      // Pass 1.
      "EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
      "txt1 WM_GETTEXTLENGTH", "txt1 WM_GETTEXT 5", "EnumChildWindows form2",
      "btn2 BM_CLICK", "stdout 2 WinCron(s) found - starting to kill",
      "EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
      "txt1 WM_GETTEXTLENGTH", "txt1 WM_GETTEXT 5", "EnumChildWindows form2",
      "btn2 BM_CLICK", "form1 WM_CLOSE", "form2 WM_CLOSE", "Sleep 500",
      "EnumWindows", "EnumChildWindows form2", "btn2 BM_CLICK",
      // Pass 2 ends at its count line: form2 is not asked again.
      "EnumWindows", "EnumChildWindows form2", "btn2 BM_CLICK",
      "failed 1 WinCron(s) found - starting to kill", kTimerOff};
  EXPECT_TRUE(LogsMatch(kRun, desktop_.log()));
  EXPECT_NE(desktop_.FindByLabel("form2"), 0u);
}

}  // namespace
