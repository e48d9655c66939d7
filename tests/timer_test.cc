/*
 * Drives a timer on the simulated desktop and judges it by the KillTimer and SetTimer entries in
 * the desktop's log and by what its handler records. TakeLog empties the log, so a comparison
 * covers only the steps since the one before.
 */
#include "scanner/timer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/sim_fixture.h"

namespace {

class TimerTest : public SimDesktopTest {};

TEST_F(TimerTest, ReArmsOnlyWhenEnabledWithIntervalAndHandler) {
  int ticks = 0;
  {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(LogsMatch({}, desktop_.TakeLog()));

    timer.SetEnabled(true);  // unchanged: nothing happens
    timer.SetInterval(1000);
    EXPECT_TRUE(LogsMatch({}, desktop_.TakeLog()));

    timer.SetInterval(250);  // no handler yet
    timer.SetOnTimer([&ticks](TTimer&) { ++ticks; });
    timer.SetInterval(0);
    timer.SetInterval(100);
    timer.SetEnabled(false);
    timer.SetOnTimer(nullptr);
    // Each of the six calls kills the timer first, and only two set it again: SetOnTimer with the
    // interval at 250, and SetInterval(100). An interval of 0 leaves it stopped.
    EXPECT_TRUE(LogsMatch(
        {"KillTimer timer 1", "KillTimer timer 1", "SetTimer timer 1 250",
         "KillTimer timer 1", "KillTimer timer 1", "SetTimer timer 1 100",
         "KillTimer timer 1", "KillTimer timer 1"},
        desktop_.TakeLog()));
  }
  // The block has ended, so this one entry comes from the destructor.
  EXPECT_TRUE(LogsMatch({"KillTimer timer 1"}, desktop_.TakeLog()));
  EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, TimerMessagesReachTheHandlerAndItsFailuresStayInside) {
  TTimer timer;
  winsys::Handle window = desktop_.FindByLabel("timer");
  ASSERT_NE(window, 0u);
  // The hidden window is never listed among the top-level windows.
  EXPECT_TRUE(desktop_.TopLevelWindows().empty());

  int ticks = 0;
  TTimer* sender = nullptr;
  timer.SetOnTimer([&](TTimer& t) {
    sender = &t;
    // The count rises before the throw, so the second call still counts; an exception leaving
    // SendMessageA would fail the test.
    if (++ticks == 2) throw std::runtime_error("handler failed");
  });
  winsys::SendMessageA(window, winsys::kWmTimer, 1, 0);
  winsys::SendMessageA(window, winsys::kWmTimer, 1, 0);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(sender, &timer);

  timer.SetOnTimer(nullptr);
  winsys::SendMessageA(window, winsys::kWmTimer, 1, 0);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
