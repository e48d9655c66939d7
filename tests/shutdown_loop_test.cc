// The whole run as one recorded sequence on the simulated desktop: scans,
// clicks, reads, close requests, sleeps and output lines, in order.
#include "app/shutdown_loop.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Runs RunQuenderfall on the simulated desktop and compares its log, which holds window calls,
// sleeps and output lines together, with an expected sequence. A pass is a scan, the count line, a
// second scan by CloseAll, the close requests and a sleep; one more scan then decides whether
// another pass follows. Concat joins the named pieces of such a sequence. Those constants are
// built at start-up in the order they are defined, so a piece must stand above the ones that use
// it.
Log Concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Log kUsage = {
    "stdout Quenderfall v" QUENDERFALL_EXPECTED_VERSION
    " - a shutdown utility for your WinCron program.",
    "stdout see https://pellamo.example/quenderfall",
    "stdout Written by the Quenderfall developers; free to use and to share.",
    "stdout ",
    "stdout syntax: Quenderfall.exe [/q]",
    "stdout                          /q  Quiet",
};

// The scanner's timer is switched off once when it is created and killed
// once more when it is destroyed.
const Log kScannerCreated = {"KillTimer timer 1"};
const Log kScannerDestroyed = {"KillTimer timer 1"};
// With no target there is no EnumChildWindows call, only the listing of top-level windows.
const Log kEmptyScan = {"EnumWindows"};
// A loud run on a desktop without WinCron: one pass, one count line.
const Log kEmptyDesktopRun =
    Concat({kScannerCreated,
            kEmptyScan,
            {"stdout 0 WinCron(s) found - starting to kill"},
            kEmptyScan,
            {"Sleep 500"},
            kEmptyScan,
            kScannerDestroyed});

class ShutdownLoopTest : public SimDesktopTest {
 protected:
  // The arguments come without the program name. RecordedOutput writes into the desktop's log,
  // which is how a test sees where an output line falls among the window calls.
  int Run(const std::vector<std::string>& args) {
    RecordedOutput out;
    return RunQuenderfall(args, out);
  }

  // Three WinCron forms listed in the order 0x300, 0x100, 0x200; form3
  // handles its first close request without closing. Around them, windows
  // that must never receive anything.
  void AddThreeFormsAndDecoys() {
    winsys::Handle main = desktop_.Add(
        {.label = "main", .text = "WinCron", .window_class = "ThunderRT6Main"});
    // Differs from the WinCron main window only in case, so the decoy form it owns must be passed
    // over.
    winsys::Handle lower = desktop_.Add({.label = "lower",
                                         .text = "wincron",
                                         .window_class = "ThunderRT6Main"});
    // Added first but with the highest handle of the three, so listing order and handle order give
    // different logs.
    desktop_.Add({.handle = 0x300,
                  .label = "form3",
                  .text = "Schedule",
                  .window_class = "ThunderRT6FormDC",
                  .owner = main,
                  .refuse_closes = 1});
    // The lowest handle of all the forms: if it were taken for a target, it would be worked first.
    desktop_.Add({.handle = 0x50,
                  .label = "decoy",
                  .window_class = "ThunderRT6FormDC",
                  .owner = lower});
    desktop_.Add({.handle = 0x100,
                  .label = "form1",
                  .window_class = "ThunderRT6FormDC",
                  .owner = main});
    // The owner is right but the class is not, so it gets no close request.
    desktop_.Add({.label = "dialog", .window_class = "#32770", .owner = main});
    desktop_.Add({.handle = 0x200,
                  .label = "form2",
                  .window_class = "ThunderRTForm",
                  .owner = main});
    desktop_.Add({.label = "btn1",
                  .text = "Run",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x100});
    // The button sits in a frame, not directly in the form. It is still clicked, because
    // EnumChildWindows also delivers the children of children.
    winsys::Handle frame = desktop_.Add({.label = "frame2",
                                         .window_class = "ThunderRT6Frame",
                                         .parent = 0x200});
    desktop_.Add({.label = "btn2",
                  .text = "7",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = frame});
    desktop_.Add({.label = "chk3",
                  .text = "/log",
                  .window_class = "ThunderRT6CheckBox",
                  .parent = 0x300});
    // The text has 4 characters, so WM_GETTEXT is logged with 5, which leaves room for the closing
    // null.
    desktop_.Add({.label = "txt3",
                  .text = "jobs",
                  .window_class = "ThunderRT6TextBox",
                  .parent = 0x300});
    desktop_.Add({.label = "btn3",
                  .text = "OK",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x300});
    // Gives a wrong inspection of the decoy a click to show in the log, besides its
    // EnumChildWindows line.
    desktop_.Add({.label = "decoybtn",
                  .window_class = "ThunderRT6CommandButton",
                  .parent = 0x50});
    // Owned by WinCron, with classes that only resemble its forms'.
    for (const char* lookalike :
         {"ThunderRT6Form", "ThunderRT6FormDCX", "ThunderRTForm1"}) {
      // The class name serves as the label too, so a failing log names the lookalike that was
      // touched.
      winsys::Handle form = desktop_.Add(
          {.label = lookalike, .window_class = lookalike, .owner = main});
      desktop_.Add({.label = std::string(lookalike) + " btn",
                    .text = "OK",
                    .window_class = "ThunderRT6CommandButton",
                    .parent = form});
    }
  }
};

// One scan of the three-form desktop: forms in handle order, each form's
// controls in child order, nested ones included.
const Log kScanForm3 = {
    "EnumChildWindows form3", "chk3 BM_GETSTATE", "txt3 WM_GETTEXTLENGTH",
    "txt3 WM_GETTEXT 5",      "btn3 BM_CLICK",
};
// Form3 comes last although it was listed first. The frame has no line of its own, since nothing
// is sent to it.
const Log kScanAll =
    Concat({{"EnumWindows", "EnumChildWindows form1", "btn1 BM_CLICK",
             "EnumChildWindows form2", "btn2 BM_CLICK"},
            kScanForm3});
// The scan once form1 and form2 have closed; their controls went with them.
const Log kScanOnlyForm3 = Concat({{"EnumWindows"}, kScanForm3});

TEST_F(ShutdownLoopTest, NoFormMakesOnePassWithACountOfZero) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(LogsMatch(kEmptyDesktopRun, desktop_.log()));
  // One pass waits once, even when it found nothing to close.
  EXPECT_EQ(desktop_.clock_ms(), 500u);
}

// Form3 has refuse_closes at 1, so the first WM_CLOSE leaves it open and the second closes it.
// Pass 1 counts 3 forms and pass 2 counts 1. Between the two rounds of close requests form3 is
// scanned three times: at the end of pass 1, at the start of pass 2 and inside CloseAll.
TEST_F(ShutdownLoopTest, ClosesFormsInHandleOrderPassAfterPass) {
  AddThreeFormsAndDecoys();
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(LogsMatch(
      Concat(
          {kScannerCreated,
           // Pass 1.
           kScanAll,
           {"stdout 3 WinCron(s) found - starting to kill"},
           kScanAll,
           {"form1 WM_CLOSE", "form2 WM_CLOSE", "form3 WM_CLOSE", "Sleep 500"},
           kScanOnlyForm3,
           // Pass 2: form3 closes on its second request.
           kScanOnlyForm3,
           {"stdout 1 WinCron(s) found - starting to kill"},
           kScanOnlyForm3,
           {"form3 WM_CLOSE", "Sleep 500"},
           kEmptyScan,
           kScannerDestroyed}),
      desktop_.log()));
}

// Without the count line, the scan that opens a pass and the one inside CloseAll stand directly
// next to each other. Quiet changes nothing else in the sequence.
TEST_F(ShutdownLoopTest, QuietRunPrintsNothingAndDoesTheSame) {
  for (const char* quiet : {"/q", "/Q"}) {
    // The desktop is shared by all runs of the loop; without a reset the windows and log lines of
    // the last run would remain.
    desktop_.Reset();
    AddThreeFormsAndDecoys();
    EXPECT_EQ(Run({quiet}), 0);
    EXPECT_TRUE(LogsMatch(Concat({kScannerCreated,
                                  kScanAll,
                                  kScanAll,
                                  {"form1 WM_CLOSE", "form2 WM_CLOSE",
                                   "form3 WM_CLOSE", "Sleep 500"},
                                  kScanOnlyForm3,
                                  kScanOnlyForm3,
                                  kScanOnlyForm3,
                                  {"form3 WM_CLOSE", "Sleep 500"},
                                  kEmptyScan,
                                  kScannerDestroyed}),
                          desktop_.log()))
        << quiet;
  }
}

// The words work bare, the question mark also behind a slash or one dash, and help also behind two
// dashes.
TEST_F(ShutdownLoopTest, HelpSwitchInAnyCasePrintsUsageAndTouchesNoWindow) {
  for (const char* help : {"?", "h", "H", "help", "HELP", "hElP", "/?", "-?",
                           "--help", "--HELP", "--hElp"}) {
    desktop_.Reset();
    AddThreeFormsAndDecoys();
    EXPECT_EQ(Run({help}), 0) << help;
    // Not even a KillTimer line is expected, so the usage text is printed without creating a
    // scanner.
    EXPECT_TRUE(LogsMatch(kUsage, desktop_.log())) << help;
  }
}

// A switch counts only when it is the sole argument: "/q" followed by "x" is loud, and "?"
// followed by "x" prints no usage. Matching is exact apart from case, so a trailing space is
// enough to miss. The desktop has no windows here, which leaves one short pass to compare.
TEST_F(ShutdownLoopTest, AnyOtherCommandLineIsALoudShutdownRun) {
  // From "/h" on: near misses of the help switches.
  const std::vector<std::string> kCommandLines[] = {
      {"/x"},           {"q"},       {"-q"},     {"/qq"},       {"help me"},
      {"/q", "x"},      {"x", "/q"}, {"?", "x"}, {"/Q", "/Q"},  {"/h"},
      {"-h"},           {"/H"},      {"/help"},  {"-help"},     {"-HELP"},
      {"--h"},          {"?? "},     {"/? "},    {"help", "x"}, {"H", "H"},
      {"--help", "/q"},
  };
  for (const auto& args : kCommandLines) {
    desktop_.Reset();
    EXPECT_EQ(Run(args), 0);
    EXPECT_TRUE(LogsMatch(kEmptyDesktopRun, desktop_.log()))
        << args[0] << (args.size() > 1 ? " " + args[1] : "");
  }
}

TEST(ArgumentsAfterProgramNameTest, TakesWhatFollowsTheProgramName) {
  struct Case {
    std::vector<const char*> argv;  // without its closing null pointer
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      // Started without even its name: a run without arguments.
      {{}, {}},
      {{"quenderfall"}, {}},
      {{"quenderfall", "/q"}, {"/q"}},
      {{"quenderfall", "?", "x"}, {"?", "x"}},
  };
  for (const Case& c : kCases) {
    std::vector<const char*> argv = c.argv;
    // A real argv has a null pointer at index argc, so one is added here but not counted in the
    // argc passed below. In the first case argc is 0 and argv[0] is already that null: there is no
    // program name to skip.
    argv.push_back(nullptr);
    EXPECT_EQ(
        ArgumentsAfterProgramName(static_cast<int>(c.argv.size()), argv.data()),
        c.args)
        << c.argv.size();
  }
}

TEST_F(ShutdownLoopTest, FormAppearingDuringTheWaitStartsAnotherPass) {
  winsys::Handle main = desktop_.Add(
      {.label = "main", .text = "WinCron", .window_class = "ThunderRT6Main"});
  // The hook runs with the clock already moved on, so the first wait shows 500. The second wait
  // ends at 1000 and adds nothing, which keeps it to one late form.
  desktop_.set_on_sleep([this, main] {
    if (desktop_.clock_ms() == 500) {
      desktop_.Add(
          {.label = "late", .window_class = "ThunderRT6FormDC", .owner = main});
    }
  });
  EXPECT_EQ(Run({}), 0);
  // The first pass counted 0, yet the loop goes on: what decides is the scan after the wait, not
  // the count printed before it.
  EXPECT_TRUE(
      LogsMatch(Concat({kScannerCreated,
                        kEmptyScan,
                        {"stdout 0 WinCron(s) found - starting to kill"},
                        kEmptyScan,
                        {"Sleep 500"},
                        {"EnumWindows", "EnumChildWindows late"},
                        {"EnumWindows", "EnumChildWindows late"},
                        {"stdout 1 WinCron(s) found - starting to kill"},
                        {"EnumWindows", "EnumChildWindows late"},
                        {"late WM_CLOSE", "Sleep 500"},
                        kEmptyScan,
                        kScannerDestroyed}),
                desktop_.log()));
}

TEST_F(ShutdownLoopTest, FormRefusingToCloseIsAskedAgainInEveryPass) {
  // Far more passes than a loop that gave up after some count would make.
  // The waits advance only the desktop's clock.
  constexpr int kRefusals = 150;
  winsys::Handle main = desktop_.Add(
      {.label = "main", .text = "WinCron", .window_class = "ThunderRT6Main"});
  desktop_.Add({.label = "form",
                .window_class = "ThunderRT6FormDC",
                .owner = main,
                .refuse_closes = kRefusals});
  EXPECT_EQ(Run({}), 0);

  const Log kScanForm = {"EnumWindows", "EnumChildWindows form"};
  Log expected = kScannerCreated;
  // 150 refused requests and the one that closes the form make 151 passes.
  for (int pass = 1; pass <= kRefusals + 1; ++pass) {
    // After a refused request the scan that ends the pass still finds the form. After pass 151 it
    // finds none, and the loop ends.
    expected = Concat({expected,
                       kScanForm,
                       {"stdout 1 WinCron(s) found - starting to kill"},
                       kScanForm,
                       {"form WM_CLOSE", "Sleep 500"},
                       pass <= kRefusals ? kScanForm : kEmptyScan});
  }
  expected = Concat({expected, kScannerDestroyed});
  EXPECT_TRUE(LogsMatch(expected, desktop_.log()));
  // One wait of 500 ms for each of the 151 passes, 75500 ms in all.
  EXPECT_EQ(desktop_.clock_ms(), 151u * 500u);
}

TEST_F(ShutdownLoopTest, UnwritableOutputEndsTheRunAtOnce) {
  AddThreeFormsAndDecoys();
  OutputFailingAfter out(0);  // as on a full disk or a closed pipe
  EXPECT_EQ(RunQuenderfall({}, out), kOutputFailureStatus);
  // Nothing is closed after the count line could not be written.
  EXPECT_TRUE(
      LogsMatch(Concat({kScannerCreated,
                        kScanAll,
                        {"failed 3 WinCron(s) found - starting to kill"},
                        kScannerDestroyed}),
                desktop_.log()));

  desktop_.TakeLog();
  EXPECT_EQ(RunQuenderfall({"/?"}, out), kOutputFailureStatus);
  EXPECT_TRUE(LogsMatch({"failed Quenderfall v" QUENDERFALL_EXPECTED_VERSION
                         " - a shutdown utility for your WinCron program."},
                        desktop_.log()));
}

}  // namespace
