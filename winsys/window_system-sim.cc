// The window-system operations on the simulated desktop. Every message sent
// to a window, every enumeration, timer change and sleep is logged in order.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "winsys/simulated_desktop.h"
#include "winsys/window_system.h"

namespace winsys {
namespace {

SimulatedDesktop& Desktop() { return SimulatedDesktop::Get(); }

// Builds the line only when the desktop keeps its log.
template <typename MakeLine>
void Log(MakeLine make_line) {
  if (Desktop().logging()) {
    Desktop().Record(make_line());
  }
}

int CopyText(std::string_view text, char* buffer, int max_count) {
  if (max_count <= 0) {
    return 0;
  }
  size_t count = std::min(text.size(), static_cast<size_t>(max_count - 1));
  text.copy(buffer, count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

// Windows may come and go while the visitor runs, so the list is taken first
// and a window that has gone is still handed over, as the window system does.
bool Enumerate(const std::vector<Handle>& windows, EnumWindowsProc proc,
               intptr_t param) {
  // A copy, so that the hook may replace itself.
  std::function<void(Handle)> on_enumerate = Desktop().on_enumerate();
  // A loop, not std::all_of: the hook runs for each window in turn, as a side
  // effect a predicate should not have.
  for (Handle window : windows) {  // NOLINT(readability-use-anyofallof)
    if (on_enumerate) {
      on_enumerate(window);
    }
    if (!proc(window, param)) {
      return false;
    }
  }
  return true;
}

// The window's answer to a message. Hooks may destroy the window, so nothing
// touches it after they run.
intptr_t Answer(SimWindow& window, uint32_t message, uintptr_t wparam,
                intptr_t lparam) {
  switch (message) {
    case kBmClick:
      if (window.on_click) {
        auto on_click = window.on_click;
        on_click();
      }
      return 0;
    case kBmGetState:
      return window.button_state;
    case kWmGetTextLength:
      return window.text_length.value_or(
          static_cast<intptr_t>(window.text.size()));
    case kWmGetText:
      return CopyText(window.text, reinterpret_cast<char*>(lparam),
                      static_cast<int>(std::min<uintptr_t>(wparam, INT32_MAX)));
    case kWmClose:
      if (window.refuse_closes > 0) {
        --window.refuse_closes;
      } else {
        Desktop().Destroy(window.handle);
      }
      return 0;
    case kWmTimer:
      if (window.on_timer != nullptr) {
        window.on_timer(window.timer_context);
      }
      return 0;
    default:
      return 0;
  }
}

std::string MessageName(uint32_t message, uintptr_t wparam) {
  switch (message) {
    case kBmClick:
      return "BM_CLICK";
    case kBmGetState:
      return "BM_GETSTATE";
    case kWmGetTextLength:
      return "WM_GETTEXTLENGTH";
    case kWmGetText:
      return "WM_GETTEXT " + std::to_string(wparam);
    case kWmClose:
      return "WM_CLOSE";
    case kWmTimer:
      return "WM_TIMER " + std::to_string(wparam);
    default:
      return "message " + std::to_string(message);
  }
}

}  // namespace

bool EnumWindows(EnumWindowsProc proc, intptr_t param) {
  Log([] { return "EnumWindows"; });
  return Enumerate(Desktop().TopLevelWindows(), proc, param);
}

bool EnumChildWindows(Handle parent, EnumWindowsProc proc, intptr_t param) {
  Log([parent] { return "EnumChildWindows " + Desktop().LabelOf(parent); });
  return Enumerate(Desktop().Descendants(parent), proc, param);
}

int GetWindowTextA(Handle window, char* buffer, int max_count) {
  SimWindow* found = Desktop().Find(window);
  return CopyText(found ? std::string_view(found->text) : std::string_view(),
                  buffer, max_count);
}

int GetClassNameA(Handle window, char* buffer, int max_count) {
  SimWindow* found = Desktop().Find(window);
  return CopyText(
      found ? std::string_view(found->window_class) : std::string_view(),
      buffer, max_count);
}

Handle GetOwnerOrParent(Handle window) {
  SimWindow* found = Desktop().Find(window);
  if (found == nullptr) {
    return 0;
  }
  return found->parent != 0 ? found->parent : found->owner;
}

intptr_t SendMessageA(Handle window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam) {
  SimWindow* found = Desktop().Find(window);
  // A window that has gone receives nothing; nor does one that is not
  // responding, whose send is skipped.
  if (found == nullptr || Desktop().NotResponding(*found)) {
    return 0;
  }
  Log([=] {
    return Desktop().LabelOf(window) + " " + MessageName(message, wparam);
  });
  return Answer(*found, message, wparam, lparam);
}

Handle CreateTimerWindow(TimerCallback on_timer, void* context) {
  SimWindow window;
  window.label = "timer";
  window.window_class = "TimerWindow";
  window.message_only = true;
  window.on_timer = on_timer;
  window.timer_context = context;
  return Desktop().Add(std::move(window));
}

void DestroyTimerWindow(Handle window) { Desktop().Destroy(window); }

bool SetTimer(Handle window, uintptr_t id, uint32_t interval_ms) {
  Log([=] {
    return "SetTimer " + Desktop().LabelOf(window) + " " + std::to_string(id) +
           " " + std::to_string(interval_ms);
  });
  return Desktop().Find(window) != nullptr;
}

bool KillTimer(Handle window, uintptr_t id) {
  Log([=] {
    return "KillTimer " + Desktop().LabelOf(window) + " " + std::to_string(id);
  });
  return Desktop().Find(window) != nullptr;
}

void Sleep(uint32_t milliseconds) {
  Log([=] { return "Sleep " + std::to_string(milliseconds); });
  if (!Desktop().virtual_time()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  Desktop().AdvanceClock(milliseconds);
}

}  // namespace winsys
