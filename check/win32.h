// The one way the check's Win32 files include <windows.h>: lean, and without
// the min/max macros that break std::min and std::max.
#ifndef QUENDERFALL_CHECK_WIN32_H_
#define QUENDERFALL_CHECK_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // QUENDERFALL_CHECK_WIN32_H_
