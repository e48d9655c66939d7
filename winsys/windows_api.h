// The one way Win32-only files include <windows.h>: lean, and without the
// min/max macros that break the standard library's std::min and std::max.
#ifndef QUENDERFALL_WINSYS_WINDOWS_API_H_
#define QUENDERFALL_WINSYS_WINDOWS_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // QUENDERFALL_WINSYS_WINDOWS_API_H_
