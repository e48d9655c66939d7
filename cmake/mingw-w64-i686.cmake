# Cross-builds 32-bit Windows programs with MinGW-w64. The build machines run
# 32-bit Wine only under emulation, minutes per program, so nothing runs them
# here but scripts/x86-smoke.py.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The win32 thread model: the run-time library's few locks are then Windows
# critical sections, and no thread library (winpthread) is linked in.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
