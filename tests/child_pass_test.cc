// Runs on both window systems: the child pass clicks and reads real controls
// of a form, nested ones included, in the window system's child order.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "scanner/uTPellamo.h"
#include "tests/desktop_builder.h"

namespace {

// One form receives every kind of control, and the expected record depends on the order they are
// created in. Each value below is the outcome of several controls competing for the same field.
TEST(ChildPassTest, FillsTheRecordFromTheFormsControls) {
  DesktopBuilder desktop;
  winsys::Handle main = desktop.TopLevel("WinCron", "ChildPassTestMain");
  winsys::Handle form = desktop.TopLevel("Jobs", "ThunderRT6FormDC", main);
  desktop.Child(form, "12", "ThunderRT6CommandButton");
  winsys::Handle frame = desktop.Child(form, "Options", "ThunderRT6Frame");
  // Lower case on purpose: the caption is upper-cased before it is compared with "/LOG".
  desktop.Check(desktop.Child(frame, "/log", "ThunderRT6CheckBox"));
  desktop.Child(frame, "/NoUpdate", "ThunderRT6CheckBox");
  // Checked, yet its caption equals none of the three options, so it must set no field.
  desktop.Check(desktop.Child(frame, "/LOGFILE", "ThunderRT6CheckBox"));
  // Sits inside the frame and is reached after "12", so 7 becomes the number and 12 moves to the
  // previous one. It would be missed if only direct children were visited.
  desktop.Child(frame, "  0x7", "ThunderRT6CommandButton");
  // Being empty, it leaves FirstText unset, and "one" fills it instead.
  desktop.Child(form, "", "ThunderRT6TextBox");
  desktop.Child(form, "one", "ThunderRT6TextBox");
  desktop.Child(form, "two", "ThunderRT6TextBox");
  desktop.Child(form, "three", "ThunderRT6TextBox");
  // Replaces "three" in OtherText with an empty string, as FirstText is already set by now.
  desktop.Child(form, "", "ThunderRT6TextBox");
  // Not a number, so it fills ButtonCaption and leaves both numbers alone.
  desktop.Child(form, "OK", "ThunderRT6CommandButton");

  TPellamo scanner(0);
  scanner.Scan();
  // Fatal on failure, since the next line reads the first element. The main window is not counted
  // because its class is not one of the form classes.
  ASSERT_EQ(scanner.Targets.size(), 1u);
  const TWinCronWindowEntry& record = *scanner.Targets[0];
  EXPECT_EQ(record.Handle, form);
  EXPECT_EQ(record.ButtonNumber, 7);
  EXPECT_EQ(record.PreviousButtonNumber, 12);
  EXPECT_EQ(record.ButtonCaption, "OK");
  EXPECT_TRUE(record.Log);
  EXPECT_FALSE(record.NoUpdate);
  EXPECT_FALSE(record.ContinueOnError);
  EXPECT_EQ(record.FirstText, "one");
  EXPECT_EQ(record.OtherText, "");  // the last text box, empty as it is
}

// Gives every form different values, so a control credited to the wrong record shows up as a
// mismatch.
TEST(ChildPassTest, EachFormsRecordHoldsWhatItsOwnControlsSay) {
  struct Form {
    int32_t number;  // its two buttons: one captioned with a number
    const char* caption;
    // A string_view so that the comparisons below look at the characters and not at pointers.
    std::string_view checked;  // the one of its three check boxes checked
    const char* first_text;
    const char* other_text;
  };
  const Form kForms[] = {
      {1, "Run", "/LOG", "alpha", "beta"},
      {22, "Stop", "/NOUPDATE", "gamma", "delta"},
      {333, "Go", "/CONTINUEONERROR", "epsilon", "zeta"},
  };
  DesktopBuilder desktop;
  winsys::Handle main = desktop.TopLevel("WinCron", "ChildPassTestMain");
  // A form without controls, made first, keeps its record as it was created.
  winsys::Handle bare = desktop.TopLevel("Bare", "ThunderRTForm", main);
  // Looked up by handle because the scan sorts its records by handle, which need not be the order
  // of creation. The pointers lead into kForms, which outlives the map.
  std::map<winsys::Handle, const Form*> forms;
  for (const Form& f : kForms) {
    winsys::Handle form = desktop.TopLevel(f.caption, "ThunderRT6FormDC", main);
    desktop.Child(form, std::to_string(f.number), "ThunderRT6CommandButton");
    desktop.Child(form, f.caption, "ThunderRT6CommandButton");
    for (std::string_view option : {"/CONTINUEONERROR", "/LOG", "/NOUPDATE"}) {
      winsys::Handle check_box =
          desktop.Child(form, std::string(option), "ThunderRT6CheckBox");
      if (option == f.checked) desktop.Check(check_box);
    }
    desktop.Child(form, f.first_text, "ThunderRT6TextBox");
    desktop.Child(form, f.other_text, "ThunderRT6TextBox");
    forms[form] = &f;
  }

  TPellamo scanner(0);
  scanner.Scan();
  ASSERT_EQ(scanner.Targets.size(), 4u);
  for (const auto& record : scanner.Targets) {
    if (record->Handle == bare) {
      EXPECT_EQ(record->ButtonNumber, -1);
      EXPECT_EQ(record->ButtonCaption, "");
      EXPECT_FALSE(record->ContinueOnError || record->Log || record->NoUpdate);
      EXPECT_EQ(record->FirstText, "");
      EXPECT_EQ(record->OtherText, "");
      continue;
    }
    ASSERT_EQ(forms.count(record->Handle), 1u);
    const Form& f = *forms[record->Handle];
    EXPECT_EQ(record->ButtonNumber, f.number);
    // The form has one numeric button, so the initial -1 is what moves here; the other button's
    // caption must not touch it.
    EXPECT_EQ(record->PreviousButtonNumber, -1) << f.caption;
    EXPECT_EQ(record->ButtonCaption, f.caption);
    EXPECT_EQ(record->ContinueOnError, f.checked == "/CONTINUEONERROR")
        << f.caption;
    EXPECT_EQ(record->Log, f.checked == "/LOG") << f.caption;
    EXPECT_EQ(record->NoUpdate, f.checked == "/NOUPDATE") << f.caption;
    EXPECT_EQ(record->FirstText, f.first_text);
    EXPECT_EQ(record->OtherText, f.other_text);
  }
}

}  // namespace
