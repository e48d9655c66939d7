// The timer on real windows: its hidden window hands WM_TIMER to the handler,
// and arming it sets a window-system timer. The product itself never arms
// one, so only this test reaches that code on Windows.
#include <gtest/gtest.h>

#include "scanner/timer.h"
#include "winsys/windows_api.h"

namespace {

// The timer's hidden window: the message-only window of its class.
HWND FindTimerWindow() {
  return FindWindowExA(HWND_MESSAGE, nullptr, "QuenderfallTimerWindow",
                       nullptr);
}

TEST(TimerWindowTest, TimerMessagesReachTheHandlerUntilTheTimerGoes) {
  {
    TTimer timer;
    HWND window = FindTimerWindow();
    ASSERT_NE(window, nullptr);
    int ticks = 0;
    TTimer* sender = nullptr;
    timer.SetOnTimer([&](TTimer& t) {
      sender = &t;
      ++ticks;
    });
    SendMessageA(window, WM_TIMER, 1, 0);
    SendMessageA(window, WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(sender, &timer);
  }
  EXPECT_EQ(FindTimerWindow(), nullptr);
}

// Whether timer 1 of the window is set shows in whether it can be killed,
// with no wait for it to fire.
TEST(TimerWindowTest, SetsTheTimerOnlyWhenEnabledWithAnIntervalAndAHandler) {
  TTimer timer;
  HWND window = FindTimerWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(KillTimer(window, 1));  // no handler yet

  timer.SetOnTimer([](TTimer&) {});
  EXPECT_TRUE(KillTimer(window, 1));

  timer.SetInterval(500);
  timer.SetEnabled(false);
  EXPECT_FALSE(KillTimer(window, 1));

  timer.SetEnabled(true);
  timer.SetInterval(0);
  EXPECT_FALSE(KillTimer(window, 1));
}

}  // namespace
