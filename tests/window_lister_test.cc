// Runs on both window systems: builds its windows through DesktopBuilder and
// looks only at the windows it built.
#include "winsys/window_lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop_builder.h"

namespace {

std::vector<TWindowEntry> ListTopLevel() {
  std::vector<TWindowEntry> entries;
  TWindowLister().ListTopLevel(
      [&entries](const TWindowEntry& entry) { entries.push_back(entry); });
  return entries;
}

std::vector<TWindowEntry> ListChildren(winsys::Handle parent) {
  std::vector<TWindowEntry> entries;
  TWindowLister().ListChildren(parent, [&entries](const TWindowEntry& entry) {
    entries.push_back(entry);
  });
  return entries;
}

const TWindowEntry* FindEntry(const std::vector<TWindowEntry>& entries,
                              winsys::Handle handle) {
  for (const TWindowEntry& entry : entries) {
    if (entry.Handle == handle) return &entry;
  }
  return nullptr;
}

TEST(WindowListerTest, ReadsTextClassAndOwnerOfTopLevelWindows) {
  DesktopBuilder desktop;
  winsys::Handle main = desktop.TopLevel("WinCron", "ListerTestMain");
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm", main);

  std::vector<TWindowEntry> entries = ListTopLevel();
  const TWindowEntry* main_entry = FindEntry(entries, main);
  const TWindowEntry* form_entry = FindEntry(entries, form);
  ASSERT_NE(main_entry, nullptr);
  ASSERT_NE(form_entry, nullptr);

  EXPECT_EQ(main_entry->Text, "WinCron");
  EXPECT_EQ(main_entry->WindowClass, "ListerTestMain");
  EXPECT_EQ(main_entry->OwnerHandle, 0u);
  EXPECT_EQ(main_entry->OwnerText, "");

  EXPECT_EQ(form_entry->Text, "Jobs");
  EXPECT_EQ(form_entry->WindowClass, "ListerTestForm");
  EXPECT_EQ(form_entry->OwnerHandle, main);
  EXPECT_EQ(form_entry->OwnerText, "WinCron");
}

TEST(WindowListerTest, CutsTextsToTwoHundredFiftyFourCharacters) {
  DesktopBuilder desktop;
  std::string long_text(300, 'w');
  winsys::Handle owner = desktop.TopLevel(long_text, "ListerTestMain");
  winsys::Handle form = desktop.TopLevel(long_text, "ListerTestForm", owner);

  std::vector<TWindowEntry> entries = ListTopLevel();
  const TWindowEntry* entry = FindEntry(entries, form);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Text, std::string(254, 'w'));
  EXPECT_EQ(entry->OwnerText, std::string(254, 'w'));
}

TEST(WindowListerTest, ReachesNestedChildrenWithTheirParents) {
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  winsys::Handle frame = desktop.Child(form, "Options", "ListerTestFrame");
  winsys::Handle nested = desktop.Child(frame, "Run", "ListerTestButton");
  winsys::Handle direct = desktop.Child(form, "Stop", "ListerTestButton");

  std::vector<TWindowEntry> entries = ListChildren(form);
  std::vector<winsys::Handle> handles;
  for (const TWindowEntry& entry : entries) handles.push_back(entry.Handle);
  EXPECT_EQ(handles, (std::vector<winsys::Handle>{frame, nested, direct}));

  const TWindowEntry* nested_entry = FindEntry(entries, nested);
  ASSERT_NE(nested_entry, nullptr);
  EXPECT_EQ(nested_entry->Text, "Run");
  EXPECT_EQ(nested_entry->WindowClass, "ListerTestButton");
  // A child window's owner is its parent, the frame, not the form.
  EXPECT_EQ(nested_entry->OwnerHandle, frame);
  EXPECT_EQ(nested_entry->OwnerText, "Options");
}

TEST(WindowListerTest, EmptyVisitorStillListsToTheEnd) {
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  desktop.Child(form, "Run", "ListerTestButton");

  TWindowLister lister;
  // The window system reports a full enumeration only when no callback
  // stopped it.
  EXPECT_TRUE(lister.ListTopLevel(nullptr));
  EXPECT_TRUE(lister.ListChildren(form, nullptr));
  // The empty slot does not linger into the next listing.
  EXPECT_NE(FindEntry(ListTopLevel(), form), nullptr);
}

}  // namespace
