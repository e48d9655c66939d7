// The window-system operations Quenderfall uses, with the system's own handle
// type. Two implementations sit side by side: window_system-win32.cc calls
// user32/kernel32, window_system-sim.cc drives the simulated desktop used on
// every other build. No platform type appears here.
#ifndef QUENDERFALL_WINSYS_WINDOW_SYSTEM_H_
#define QUENDERFALL_WINSYS_WINDOW_SYSTEM_H_

#include <cstdint>

namespace winsys {

// Names one window; 0 means no window. Always 32 bits wide, also in 64-bit
// processes, where the native handle is this value sign-extended.
using Handle = uint32_t;

constexpr uint32_t kWmGetText = 0x000D;
constexpr uint32_t kWmGetTextLength = 0x000E;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kBmGetState = 0x00F2;
constexpr uint32_t kBmClick = 0x00F5;

// Called once for every enumerated window; returning false stops the
// enumeration.
using EnumWindowsProc = bool (*)(Handle window, intptr_t param);

// Every top-level window, in the window system's order.
bool EnumWindows(EnumWindowsProc proc, intptr_t param);
// Every descendant of `parent`, at all depths.
bool EnumChildWindows(Handle parent, EnumWindowsProc proc, intptr_t param);

// Both copy at most max_count - 1 characters and a terminating 0 into buffer
// and return the number of characters copied; a window without text (or
// handle 0) gives an empty string.
int GetWindowTextA(Handle window, char* buffer, int max_count);
int GetClassNameA(Handle window, char* buffer, int max_count);

// The owner of a top-level window or the parent of a child window, 0 when
// there is none: what the window system answers for GWL_HWNDPARENT (-8),
// which the lister reads of every window.
Handle GetOwnerOrParent(Handle window);

// Synchronous: returns once `window` has processed the message, however long
// that takes. A window whose thread the window system reports as not
// responding when the send starts (it has taken no message for about 5 s) is
// skipped instead: nothing is sent, nothing is left queued for it, and the
// answer is 0, as from a window that has gone. A hung WinCron thus holds up
// neither the copies behind it nor the tool; the next pass tries it again.
intptr_t SendMessageA(Handle window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam);

// A hidden message-only window: never listed among the top-level windows.
// Its kWmTimer messages call on_timer(context); every other message gets the
// default handling.
using TimerCallback = void (*)(void* context);
Handle CreateTimerWindow(TimerCallback on_timer, void* context);
void DestroyTimerWindow(Handle window);

bool SetTimer(Handle window, uintptr_t id, uint32_t interval_ms);
bool KillTimer(Handle window, uintptr_t id);

void Sleep(uint32_t milliseconds);

}  // namespace winsys

#endif  // QUENDERFALL_WINSYS_WINDOW_SYSTEM_H_
