#include "scanner/timer.h"

#include <utility>

namespace {
constexpr uintptr_t kTimerId = 1;
}  // namespace

TTimer::TTimer()
    : window_(winsys::CreateTimerWindow(HandleTimerMessage, this)) {}

TTimer::~TTimer() {
  enabled_ = false;
  winsys::KillTimer(window_, kTimerId);
  winsys::DestroyTimerWindow(window_);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t interval_ms) {
  if (interval_ms == interval_) {
    return;
  }
  interval_ = interval_ms;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent on_timer) {
  on_timer_ = std::move(on_timer);
  UpdateTimer();
}

void TTimer::Tick() {
  if (!on_timer_) {
    return;
  }
  // A failing handler must not unwind through the window system.
  try {
    on_timer_(*this);
  } catch (...) {
  }
}

void TTimer::HandleTimerMessage(void* timer) {
  static_cast<TTimer*>(timer)->Tick();
}

// A failure to set the timer is ignored: the timer then simply never fires.
void TTimer::UpdateTimer() {
  winsys::KillTimer(window_, kTimerId);
  if (interval_ != 0 && enabled_ && on_timer_) {
    winsys::SetTimer(window_, kTimerId, interval_);
  }
}
