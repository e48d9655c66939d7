// The simulated desktop keeps the rules of the window system that the tests
// built on it rely on.
#include "winsys/simulated_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

using winsys::Handle;

class SimulatedDesktopTest : public SimDesktopTest {
 protected:
  // main owns form, which owns dialog; form holds frame, which holds btn;
  // other stands apart.
  void AddFamily() {
    Handle main = desktop_.Add({.label = "main"});
    Handle form = desktop_.Add({.label = "form", .owner = main});
    desktop_.Add({.label = "dialog", .owner = form});
    Handle frame = desktop_.Add({.label = "frame", .parent = form});
    desktop_.Add({.label = "btn", .parent = frame});
    desktop_.Add({.label = "other"});
  }

  std::vector<std::string> WindowsLeft() {
    std::vector<std::string> left;
    for (const char* label :
         {"main", "form", "dialog", "frame", "btn", "other"}) {
      if (desktop_.FindByLabel(label) != 0) left.push_back(label);
    }
    return left;
  }
};

TEST_F(SimulatedDesktopTest, DestroyingAWindowDestroysWhatItOwnsAndHolds) {
  struct Case {
    const char* destroyed;
    std::vector<std::string> left;
  };
  const Case kCases[] = {
      {"main", {"other"}},
      {"form", {"main", "other"}},
      {"dialog", {"main", "form", "frame", "btn", "other"}},
      {"frame", {"main", "form", "dialog", "other"}},
      {"btn", {"main", "form", "dialog", "frame", "other"}},
  };
  for (const Case& c : kCases) {
    desktop_.Reset();
    AddFamily();
    Handle destroyed = desktop_.FindByLabel(c.destroyed);
    desktop_.Destroy(destroyed);
    EXPECT_EQ(WindowsLeft(), c.left) << c.destroyed;
    EXPECT_EQ(desktop_.Find(destroyed), nullptr) << c.destroyed;
  }
}

TEST_F(SimulatedDesktopTest, WindowClosedByItsCloseRequestTakesItsOwnedOnes) {
  AddFamily();
  winsys::SendMessageA(desktop_.FindByLabel("main"), winsys::kWmClose, 0, 0);
  EXPECT_EQ(WindowsLeft(), (std::vector<std::string>{"other"}));
}

TEST_F(SimulatedDesktopTest, RefusesAHandleInUse) {
  EXPECT_EQ(desktop_.Add({.handle = 0x100, .label = "first"}), 0x100u);
  EXPECT_EQ(desktop_.Add({.handle = 0x100, .label = "second"}), 0u);
  EXPECT_EQ(desktop_.Add({.handle = 0x100, .label = "child", .parent = 0x100}),
            0u);
  EXPECT_EQ(desktop_.LabelOf(0x100), "first");
  EXPECT_EQ(desktop_.TopLevelWindows(), (std::vector<Handle>{0x100}));
  EXPECT_TRUE(desktop_.Descendants(0x100).empty());
  // Handles the desktop picks itself pass over the ones in use.
  Handle picked = desktop_.Add({.label = "picked"});
  EXPECT_NE(picked, 0u);
  EXPECT_EQ(desktop_.Add({.handle = picked}), 0u);
  // The handle after it, taken before the desktop picks again.
  EXPECT_EQ(desktop_.Add({.handle = picked + 2, .label = "taken"}), picked + 2);
  Handle next = desktop_.Add({.label = "next"});
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, picked);
  EXPECT_NE(next, picked + 2);
  EXPECT_EQ(desktop_.LabelOf(picked + 2), "taken");

  desktop_.Destroy(0x100);
  EXPECT_EQ(desktop_.FindByLabel("first"), 0u);
  EXPECT_EQ(desktop_.FindByLabel("second"), 0u);
}

TEST_F(SimulatedDesktopTest, EnumerationStopsWhenTheCallbackSaysSo) {
  AddFamily();
  std::vector<Handle> visited;
  auto visit_first = [](Handle window, intptr_t param) {
    reinterpret_cast<std::vector<Handle>*>(param)->push_back(window);
    return false;
  };
  auto param = reinterpret_cast<intptr_t>(&visited);
  EXPECT_FALSE(winsys::EnumWindows(visit_first, param));
  EXPECT_FALSE(winsys::EnumChildWindows(desktop_.FindByLabel("form"),
                                        visit_first, param));
  EXPECT_EQ(visited, (std::vector<Handle>{desktop_.FindByLabel("main"),
                                          desktop_.FindByLabel("frame")}));
}

TEST_F(SimulatedDesktopTest, AnswersMessagesAsTheWindowSystemDoes) {
  Handle box = desktop_.Add({.label = "box", .text = "abc"});
  char buffer[4] = "xyz";
  // No room, not even for the terminating 0: nothing is written.
  EXPECT_EQ(winsys::SendMessageA(box, winsys::kWmGetText, 0,
                                 reinterpret_cast<intptr_t>(buffer)),
            0);
  EXPECT_STREQ(buffer, "xyz");
  // A message the window does not handle: answered 0, logged by number.
  EXPECT_EQ(winsys::SendMessageA(box, 0x1234, 1, 2), 0);
  desktop_.Destroy(box);
  // A window that has gone receives nothing.
  EXPECT_EQ(winsys::SendMessageA(box, winsys::kWmGetTextLength, 0, 0), 0);
  EXPECT_TRUE(
      LogsMatch({"box WM_GETTEXT 0", "box message 4660"}, desktop_.TakeLog()));
}

}  // namespace
