// Runs on both window systems: builds its windows through DesktopBuilder and
// looks only at the windows it built.
#include "winsys/window_lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop_builder.h"

namespace {

// A listed window, kept past the visitor call that handed it over.
struct ListedWindow {
  explicit ListedWindow(const TWindowEntry& entry)
      : Handle(entry.Handle),
        Text(entry.Text),
        WindowClass(entry.WindowClass),
        OwnerHandle(entry.OwnerHandle),
        OwnerText(entry.OwnerText) {}

  winsys::Handle Handle;
  std::string Text;
  std::string WindowClass;
  winsys::Handle OwnerHandle;
  std::string OwnerText;
};

std::vector<ListedWindow> ListTopLevel() {
  std::vector<ListedWindow> entries;
  TWindowLister().ListTopLevel(
      [&entries](const TWindowEntry& entry) { entries.emplace_back(entry); });
  return entries;
}

std::vector<ListedWindow> ListChildren(winsys::Handle parent) {
  std::vector<ListedWindow> entries;
  TWindowLister().ListChildren(parent, [&entries](const TWindowEntry& entry) {
    entries.emplace_back(entry);
  });
  return entries;
}

// Each entry as "text / class / owner text".
std::vector<std::string> Described(const std::vector<ListedWindow>& entries) {
  std::vector<std::string> described;
  for (const ListedWindow& entry : entries) {
    described.push_back(entry.Text + " / " + entry.WindowClass + " / " +
                        entry.OwnerText);
  }
  return described;
}

const ListedWindow* FindEntry(const std::vector<ListedWindow>& entries,
                              winsys::Handle handle) {
  for (const ListedWindow& entry : entries) {
    if (entry.Handle == handle) return &entry;
  }
  return nullptr;
}

TEST(WindowListerTest, ReadsTextClassAndOwnerOfTopLevelWindows) {
  DesktopBuilder desktop;
  winsys::Handle main = desktop.TopLevel("WinCron", "ListerTestMain");
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm", main);

  std::vector<ListedWindow> entries = ListTopLevel();
  const ListedWindow* main_entry = FindEntry(entries, main);
  const ListedWindow* form_entry = FindEntry(entries, form);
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

  std::vector<ListedWindow> entries = ListTopLevel();
  const ListedWindow* entry = FindEntry(entries, form);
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

  std::vector<ListedWindow> entries = ListChildren(form);
  std::vector<winsys::Handle> handles;
  for (const ListedWindow& entry : entries) handles.push_back(entry.Handle);
  EXPECT_EQ(handles, (std::vector<winsys::Handle>{frame, nested, direct}));

  const ListedWindow* nested_entry = FindEntry(entries, nested);
  ASSERT_NE(nested_entry, nullptr);
  EXPECT_EQ(nested_entry->Text, "Run");
  EXPECT_EQ(nested_entry->WindowClass, "ListerTestButton");
  // A child window's owner is its parent, the frame, not the form.
  EXPECT_EQ(nested_entry->OwnerHandle, frame);
  EXPECT_EQ(nested_entry->OwnerText, "Options");
}

TEST(WindowListerTest, EachEntryHoldsOnlyItsOwnWindowsTexts) {
  // Texts are read into buffers reused from one window to the next: a short
  // or empty text after a long one must not show what the long one left.
  struct Control {
    const char* text;
    const char* window_class;
  };
  const Control kControls[] = {
      {"Run the nightly backup now", "ListerTestLongButtonClass"},
      {"Go", "ListerTestB"},
      {"", "ListerTestLongButtonClass"},
      {"Stop", "ListerTestBu"},
  };
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  for (const Control& control : kControls) {
    desktop.Child(form, control.text, control.window_class);
  }

  std::vector<ListedWindow> entries = ListChildren(form);
  ASSERT_EQ(entries.size(), std::size(kControls));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Text, kControls[i].text) << i;
    EXPECT_EQ(entries[i].WindowClass, kControls[i].window_class) << i;
    EXPECT_EQ(entries[i].OwnerText, "Jobs") << i;
  }
}

// A listing started from inside another is a bug of the caller: a debug
// build stops there and says so; a release build refuses it and goes on.
#ifdef NDEBUG
TEST(WindowListerTest, ListingStartedInsideAnotherListsNothing) {
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  winsys::Handle run = desktop.Child(form, "Run", "ListerTestButton");
  winsys::Handle stop = desktop.Child(form, "Stop", "ListerTestButton");

  TWindowLister lister;
  std::vector<winsys::Handle> nested;
  auto visit_nested = [&nested](const TWindowEntry& entry) {
    nested.push_back(entry.Handle);
  };
  std::vector<std::string> outer;
  std::vector<bool> nested_results;
  EXPECT_TRUE(lister.ListChildren(form, [&](const TWindowEntry& entry) {
    if (entry.Handle == run) {
      nested_results.push_back(lister.ListTopLevel(visit_nested));
      nested_results.push_back(lister.ListChildren(form, visit_nested));
    }
    // Read after the nested calls: the entry's texts are still its own.
    outer.push_back(std::string(entry.Text) + " / " +
                    std::string(entry.OwnerText));
  }));
  EXPECT_EQ(nested_results, (std::vector<bool>{false, false}));
  EXPECT_TRUE(nested.empty());
  // The running listing keeps its visitor to the end.
  EXPECT_EQ(outer, (std::vector<std::string>{"Run / Jobs", "Stop / Jobs"}));

  // Once it is over, the slot is free for the next one.
  EXPECT_TRUE(lister.ListChildren(form, visit_nested));
  EXPECT_EQ(nested, (std::vector<winsys::Handle>{run, stop}));
}
#else
TEST(WindowListerDeathTest, ListingStartedInsideAnotherStopsADebugBuild) {
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  desktop.Child(form, "Run", "ListerTestButton");
  auto visit_nothing = [](const TWindowEntry&) {};
  EXPECT_DEATH(
      TWindowLister::ListChildren(form,
                                  [&](const TWindowEntry&) {
                                    TWindowLister::ListTopLevel(visit_nothing);
                                  }),
      "a listing was started while another one runs");
}
#endif

TEST(WindowListerTest, EmptyVisitorStillListsToTheEnd) {
  DesktopBuilder desktop;
  winsys::Handle form = desktop.TopLevel("Jobs", "ListerTestForm");
  winsys::Handle frame = desktop.Child(form, "Options", "ListerTestFrame");
  desktop.Child(frame, "Run", "ListerTestButton");
  desktop.Child(form, "Stop", "ListerTestButton");
  const std::vector<std::string> kChildren = {
      "Options / ListerTestFrame / Jobs",
      "Run / ListerTestButton / Options",
      "Stop / ListerTestButton / Jobs",
  };

  TWindowLister lister;
  // The window system reports a full enumeration only when no callback
  // stopped it.
  EXPECT_TRUE(lister.ListTopLevel(nullptr));
  EXPECT_TRUE(lister.ListChildren(form, nullptr));
  // The empty slot does not linger into the next listings, which list every
  // window with its own texts.
  EXPECT_EQ(Described(ListChildren(form)), kChildren);
  std::vector<ListedWindow> top_level = ListTopLevel();
  const ListedWindow* form_entry = FindEntry(top_level, form);
  ASSERT_NE(form_entry, nullptr);
  EXPECT_EQ(Described({*form_entry}),
            (std::vector<std::string>{"Jobs / ListerTestForm / "}));
  EXPECT_EQ(form_entry->OwnerHandle, 0u);
}

}  // namespace
