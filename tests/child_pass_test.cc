// Runs on both window systems: the child pass clicks and reads real controls
// of a form, nested ones included, in the window system's child order.
#include <gtest/gtest.h>

#include "scanner/uTPellamo.h"
#include "tests/desktop_builder.h"

namespace {

TEST(ChildPassTest, FillsTheRecordFromTheFormsControls) {
  DesktopBuilder desktop;
  winsys::Handle main = desktop.TopLevel("WinCron", "ChildPassTestMain");
  winsys::Handle form = desktop.TopLevel("Jobs", "ThunderRT6FormDC", main);
  desktop.Child(form, "12", "ThunderRT6CommandButton");
  winsys::Handle frame = desktop.Child(form, "Options", "ThunderRT6Frame");
  desktop.Check(desktop.Child(frame, "/log", "ThunderRT6CheckBox"));
  desktop.Child(frame, "/NoUpdate", "ThunderRT6CheckBox");
  desktop.Check(desktop.Child(frame, "/LOGFILE", "ThunderRT6CheckBox"));
  desktop.Child(frame, "7", "ThunderRT6CommandButton");
  desktop.Child(form, "", "ThunderRT6TextBox");
  desktop.Child(form, "one", "ThunderRT6TextBox");
  desktop.Child(form, "two", "ThunderRT6TextBox");
  desktop.Child(form, "three", "ThunderRT6TextBox");
  desktop.Child(form, "OK", "ThunderRT6CommandButton");

  TPellamo scanner(0);
  scanner.Scan();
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
  EXPECT_EQ(record.OtherText, "three");
}

}  // namespace
