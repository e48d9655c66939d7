// A timer component: a hidden message window that receives window-system
// timer 1 while the timer is enabled, has a non-zero interval and a handler.
#ifndef QUENDERFALL_SCANNER_TIMER_H_
#define QUENDERFALL_SCANNER_TIMER_H_

#include <cstdint>
#include <functional>

#include "winsys/window_system.h"

class TTimer;
using TNotifyEvent = std::function<void(TTimer& sender)>;

class TTimer {
 public:
  // Sets the defaults and creates the hidden window; starts no timer.
  TTimer();
  virtual ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Each setter re-arms the window-system timer when the value changes
  // (SetOnTimer always does).
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t interval_ms);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent on_timer);

 protected:
  // The notification step, run for every timer message.
  virtual void Tick();

 private:
  static void HandleTimerMessage(void* timer);
  void UpdateTimer();

  bool enabled_ = true;
  uint32_t interval_ = 1000;
  TNotifyEvent on_timer_;
  winsys::Handle window_ = 0;
};

#endif  // QUENDERFALL_SCANNER_TIMER_H_
