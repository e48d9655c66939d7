// The one way Win32-only files include <windows.h> (lean, and without the
// min/max macros that break std::min and std::max), and the conversions
// between native handles and the system's own.
#ifndef QUENDERFALL_WINSYS_WINDOWS_API_H_
#define QUENDERFALL_WINSYS_WINDOWS_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "winsys/window_system.h"

namespace winsys {

// Window handles hold 32 significant bits, which 64-bit Windows sign-extends.
inline HWND ToHwnd(Handle window) {
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(static_cast<int32_t>(window)));
}

inline Handle FromHwnd(HWND window) {
  return static_cast<Handle>(reinterpret_cast<uintptr_t>(window));
}

}  // namespace winsys

#endif  // QUENDERFALL_WINSYS_WINDOWS_API_H_
