// The one way the sample's files include <windows.h> (lean, and without the
// min/max macros that break std::min and std::max), and a window handle as
// the number the sample logs.
#ifndef QUENDERFALL_SAMPLE_WINCRON_WIN32_H_
#define QUENDERFALL_SAMPLE_WINCRON_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

// Window handles hold 32 significant bits, which 64-bit Windows
// sign-extends; the log and the ordering take those 32.
inline uint32_t HandleValue(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

#endif  // QUENDERFALL_SAMPLE_WINCRON_WIN32_H_
