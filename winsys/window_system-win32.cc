// Windows implementation of window_system.h: the user32/kernel32 "A" calls.
// Only Windows-specific code belongs here.
#include "winsys/window_system.h"
#include "winsys/windows_api.h"

namespace winsys {
namespace {

// Carries the caller's callback through the LPARAM of the native
// enumeration.
struct EnumTrampoline {
  EnumWindowsProc proc;
  intptr_t param;
};

BOOL CALLBACK ForwardEnum(HWND window, LPARAM lparam) {
  const auto* trampoline = reinterpret_cast<const EnumTrampoline*>(lparam);
  return trampoline->proc(FromHwnd(window), trampoline->param) ? TRUE : FALSE;
}

constexpr const char* kTimerWindowClass = "QuenderfallTimerWindow";

struct TimerTarget {
  TimerCallback on_timer;
  void* context;
};

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wparam,
                                 LPARAM lparam) {
  if (message == WM_TIMER) {
    const auto* target = reinterpret_cast<const TimerTarget*>(
        GetWindowLongPtrA(window, GWLP_USERDATA));
    if (target != nullptr) {
      target->on_timer(target->context);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void RegisterTimerWindowClass() {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = TimerWindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = kTimerWindowClass;
  // Fails harmlessly when the class is already registered.
  RegisterClassA(&window_class);
}

}  // namespace

bool EnumWindows(EnumWindowsProc proc, intptr_t param) {
  EnumTrampoline trampoline = {proc, param};
  return ::EnumWindows(ForwardEnum, reinterpret_cast<LPARAM>(&trampoline)) !=
         FALSE;
}

bool EnumChildWindows(Handle parent, EnumWindowsProc proc, intptr_t param) {
  EnumTrampoline trampoline = {proc, param};
  return ::EnumChildWindows(ToHwnd(parent), ForwardEnum,
                            reinterpret_cast<LPARAM>(&trampoline)) != FALSE;
}

// The buffer is cleared first so that a failing call (a window that has
// gone) still leaves the empty string the callers expect. Handle 0 is not
// passed on: Wine then fills the buffer with whatever its memory held.
int GetWindowTextA(Handle window, char* buffer, int max_count) {
  if (max_count > 0) {
    buffer[0] = '\0';
  }
  if (window == 0) {
    return 0;
  }
  return ::GetWindowTextA(ToHwnd(window), buffer, max_count);
}

int GetClassNameA(Handle window, char* buffer, int max_count) {
  if (max_count > 0) {
    buffer[0] = '\0';
  }
  return ::GetClassNameA(ToHwnd(window), buffer, max_count);
}

Handle GetOwnerOrParent(Handle window) {
  // The lister reads GWL_HWNDPARENT, which 64-bit Windows answers only
  // through the pointer-sized call (GWLP_HWNDPARENT has the same value, -8);
  // its upper half merely sign-extends the 32-bit handle. On 32-bit builds
  // this is GetWindowLongA.
  return static_cast<Handle>(
      GetWindowLongPtrA(ToHwnd(window), GWLP_HWNDPARENT));
}

// The hung test comes before the send, rather than SendMessageTimeoutA's
// SMTO_ABORTIFHUNG: Wine answers an ANSI WM_GETTEXT to another process
// through a send of its own that drops those flags, and so waits for a hung
// thread after all. A time-out instead would cut short a live form that is
// merely slow (a question box, a long close), and could leave the message
// queued, to arrive when the thread wakes. A thread that hangs after the test
// is waited for, as before.
intptr_t SendMessageA(Handle window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam) {
  HWND hwnd = ToHwnd(window);
  if (IsHungAppWindow(hwnd)) {
    return 0;
  }
  return ::SendMessageA(hwnd, message, wparam, lparam);
}

Handle CreateTimerWindow(TimerCallback on_timer, void* context) {
  RegisterTimerWindowClass();
  HWND window =
      CreateWindowExA(0, kTimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) {
    // Only a system out of resources fails to make a message-only window;
    // no test can make it.
    return 0;  // GCOVR_EXCL_LINE
  }
  // The window owns the target; DestroyTimerWindow deletes it. gcov counts on
  // the call's first line only the path an exception out of `new` takes; the
  // call itself is counted on the line of its last argument.
  SetWindowLongPtrA(  // GCOVR_EXCL_LINE
      window, GWLP_USERDATA,
      reinterpret_cast<LONG_PTR>(new TimerTarget{on_timer, context}));
  return FromHwnd(window);  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
}

void DestroyTimerWindow(Handle window) {
  HWND hwnd = ToHwnd(window);
  delete reinterpret_cast<TimerTarget*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

bool SetTimer(Handle window, uintptr_t id, uint32_t interval_ms) {
  return ::SetTimer(ToHwnd(window), id, interval_ms, nullptr) != 0;
}

bool KillTimer(Handle window, uintptr_t id) {
  return ::KillTimer(ToHwnd(window), id) != FALSE;
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace winsys
