// The child pass on the simulated desktop, where a control can answer
// anything: states with extra bits, lying text lengths, texts with code 0.
#include "scanner/control_inspection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/uTPellamo.h"
#include "tests/sim_fixture.h"

namespace {

using winsys::SimWindow;

// Builds a desktop with a single form, scans it once and hands back the record. The tests vary
// only the controls, and the tables of cases reset the shared desktop between rounds, since a form
// left over from an earlier round would be a second target.
class ControlInspectionTest : public SimDesktopTest {
 protected:
  // One WinCron form holding `controls` in this child order; returns the
  // form's record after one scan, and keeps what the scan did in scan_log_.
  TWinCronWindowEntry ScanFormWith(std::vector<SimWindow> controls) {
    // Serves only as the owner whose caption marks the form as WinCron's; its own class keeps it
    // from being a target.
    winsys::Handle main =
        desktop_.Add({.text = "WinCron", .window_class = "ThunderRT6Main"});
    winsys::Handle form = desktop_.Add(
        {.label = "form", .window_class = "ThunderRT6FormDC", .owner = main});
    for (SimWindow& control : controls) {
      // A control that already names a parent keeps it, so a test can nest controls.
      if (control.parent == 0) control.parent = form;
      desktop_.Add(std::move(control));
    }
    TPellamo scanner(0);
    // Throws away what was logged before the scan, so that scan_log_ starts with the scan's own
    // first entry.
    desktop_.TakeLog();
    scanner.Scan();
    scan_log_ = desktop_.TakeLog();
    // ASSERT_EQ cannot be used in a function that returns a value, hence the fallback to a fresh
    // record below. The record is returned as a copy because the scanner that owns it ends with
    // this function.
    EXPECT_EQ(scanner.Targets.size(), 1u);
    return scanner.Targets.empty() ? TWinCronWindowEntry{}
                                   : *scanner.Targets[0];
  }

  static SimWindow Button(std::string caption) {
    // The label copies the caption before the next initializer moves it away; designated
    // initializers are evaluated in the order written.
    return {.label = "btn " + caption,
            .text = std::move(caption),
            .window_class = "ThunderRT6CommandButton"};
  }
  static SimWindow CheckBox(std::string caption, intptr_t state) {
    return {.text = std::move(caption),
            .window_class = "ThunderRT6CheckBox",
            .button_state = state};
  }
  static SimWindow TextBox(std::string text) {
    return {.text = std::move(text), .window_class = "ThunderRT6TextBox"};
  }

  std::vector<std::string> scan_log_;
};

// The three texts would each change the record if their class matched. The last class differs from
// the button class only in letter case, which shows that class names are compared exactly.
TEST_F(ControlInspectionTest, FormWithoutControlsKeepsItsRecordAsCreated) {
  TWinCronWindowEntry record =
      ScanFormWith({{.text = "12", .window_class = "ThunderRT6Label"},
                    {.text = "/LOG", .window_class = "ThunderRT6OptionButton"},
                    {.text = "7", .window_class = "thunderrt6commandbutton"}});
  EXPECT_EQ(record.ButtonCaption, "");
  EXPECT_EQ(record.ButtonNumber, -1);
  EXPECT_EQ(record.PreviousButtonNumber, -1);
  EXPECT_FALSE(record.ContinueOnError || record.Log || record.NoUpdate);
  EXPECT_EQ(record.FirstText, "");
  EXPECT_EQ(record.OtherText, "");
}

TEST_F(ControlInspectionTest, ButtonsAreClickedAndTheirCaptionsRecorded) {
  struct Case {
    std::vector<std::string> captions;
    int32_t number;
    int32_t previous;
    const char* caption;
  };
  // In the last row "Stop" is recorded, 3 becomes the number, "Go" replaces "Stop", and 4 pushes 3
  // into the previous number. Captions and numbers never disturb each other.
  const Case kCases[] = {
      {{"12", "7"}, 7, 12, ""},
      {{"12"}, 12, -1, ""},
      {{" 42"}, 42, -1, ""},
      {{"$1F"}, 31, -1, ""},
      {{" $1F"}, 31, -1, ""},
      {{"  0x1f"}, 31, -1, ""},
      {{"OK"}, -1, -1, "OK"},
      {{"5", "OK", ""}, 5, -1, ""},  // an empty caption is still a caption
      {{std::string("12\0OK", 5)}, 12, -1, ""},  // the caption ends at code 0
      {{"Stop", "3", "Go", "4"}, 4, 3, "Go"},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    std::vector<SimWindow> buttons;
    // The expected log is the two listings and then one click per button in child order. No text
    // query may appear among them.
    std::vector<std::string> scan = {"EnumWindows", "EnumChildWindows form"};
    for (const std::string& caption : c.captions) {
      buttons.push_back(Button(caption));
      scan.push_back("btn " + caption + " BM_CLICK");
    }
    TWinCronWindowEntry record = ScanFormWith(buttons);
    EXPECT_EQ(record.ButtonNumber, c.number) << c.captions[0];
    EXPECT_EQ(record.PreviousButtonNumber, c.previous) << c.captions[0];
    EXPECT_EQ(record.ButtonCaption, c.caption) << c.captions[0];
    EXPECT_TRUE(LogsMatch(scan, scan_log_));
  }
}

// The click changes the caption to "Done". Reading it again afterwards would leave ButtonNumber at
// -1 instead of 1.
TEST_F(ControlInspectionTest, CaptionIsTheOneReadBeforeTheClick) {
  winsys::SimWindow button = Button("1");
  button.on_click = [this] {
    desktop_.Find(desktop_.FindByLabel("btn 1"))->text = "Done";
  };
  EXPECT_EQ(ScanFormWith({button}).ButtonNumber, 1);
}

// The state must equal 1 exactly. Testing only the lowest bit would wrongly accept 1 | 8, which is
// 9, and 1 | 4, which is 5.
TEST_F(ControlInspectionTest, CheckBoxesCountOnlyAPlainCheckedState) {
  struct Case {
    const char* caption;
    intptr_t state;
    bool continue_on_error, log, no_update;
  };
  const Case kCases[] = {
      {"/ContinueOnError", 1, true, false, false},
      {"/log", 1, false, true, false},
      {"/NOUPDATE", 1, false, false, true},
      {"/LOG", 0, false, false, false},
      {"/LOG", 1 | 8, false, false, false},  // checked with the focus
      {"/LOG", 2, false, false, false},      // indeterminate
      {"/LOG", 1 | 4, false, false, false},  // checked and pushed
      {"/LOGFILE", 1, false, false, false},
      {" /LOG", 1, false, false, false},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    TWinCronWindowEntry record = ScanFormWith({CheckBox(c.caption, c.state)});
    EXPECT_EQ(record.ContinueOnError, c.continue_on_error) << c.caption;
    EXPECT_EQ(record.Log, c.log) << c.caption << " " << c.state;
    EXPECT_EQ(record.NoUpdate, c.no_update) << c.caption;
  }
}

// The second box assigns false over the first one's true; the states are not combined.
TEST_F(ControlInspectionTest, LaterCheckBoxWithTheSameCaptionWins) {
  TWinCronWindowEntry record =
      ScanFormWith({CheckBox("/LOG", 1), CheckBox("/log", 0)});
  EXPECT_FALSE(record.Log);
}

TEST_F(ControlInspectionTest, TextBoxesFillFirstThenOtherText) {
  struct Case {
    std::vector<std::string> texts;
    const char* first;
    const char* other;
  };
  // With "one", "two", "three" the first text goes to FirstText, "two" to OtherText, and "three"
  // replaces it. The row with zeros gives its length, as the literal would otherwise end at the
  // first zero.
  const Case kCases[] = {
      {{"one", "two", "three"}, "one", "three"},
      {{"", "four"}, "four", ""},
      {{"", "four", ""}, "four", ""},
      {{"five", ""}, "five", ""},
      // The last one wins even when it is empty.
      {{"one", "two", ""}, "one", ""},
      {{"one", "two", "", ""}, "one", ""},
      {{std::string("a\0b\0", 4)}, "ab", ""},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    std::vector<SimWindow> boxes;
    for (const std::string& text : c.texts) boxes.push_back(TextBox(text));
    TWinCronWindowEntry record = ScanFormWith(boxes);
    EXPECT_EQ(record.FirstText, c.first) << c.texts[0];
    EXPECT_EQ(record.OtherText, c.other) << c.texts[0];
  }
}

// The control's claimed length is set apart from its real text, to show that the claim alone sizes
// the buffer, between 1 byte and the cap plus one.
TEST_F(ControlInspectionTest, TextBoxLengthIsTakenWithinSaneBounds) {
  struct Case {
    intptr_t claimed_length;
    const char* text;
    const char* read;
    // The size passed with WM_GETTEXT: the accepted length plus one for the terminator, so a claim
    // of 20 gives 21.
    uintptr_t buffer_size;
  };
  // Past 1,048,576 characters the read stops there: a buffer of 1,048,577.
  const Case kCases[] = {
      {2, "abcdef", "ab", 3},  // a text longer than it claims is cut
      {20, "abc", "abc", 21},
      {-5, "abc", "", 1},
      {INTPTR_MIN, "abc", "", 1},
      {1048576, "abc", "abc", 1048577},
      {1048577, "abc", "abc", 1048577},
      {2000000, "abc", "abc", 1048577},
      {INTPTR_MAX, "abc", "abc", 1048577},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    SimWindow box = TextBox(c.text);
    box.label = "txt";
    box.text_length = c.claimed_length;
    EXPECT_EQ(ScanFormWith({box}).FirstText, c.read) << c.claimed_length;
    // The log is what proves the cap: "abc" reads the same from a capped buffer as from a larger
    // one, so only the logged size tells them apart.
    EXPECT_TRUE(LogsMatch(
        {"EnumWindows", "EnumChildWindows form", "txt WM_GETTEXTLENGTH",
         "txt WM_GETTEXT " + std::to_string(c.buffer_size)},
        scan_log_))
        << c.claimed_length;
  }
}

}  // namespace
