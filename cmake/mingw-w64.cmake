# Cross-builds Windows programs with MinGW-w64 for the processor that the
# preset names in QUENDERFALL_MINGW_ARCH, x86_64 or i686, and runs them
# (tests, try_run) under headless 64-bit Wine: 32-bit ones in its WoW64 mode.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT QUENDERFALL_MINGW_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "QUENDERFALL_MINGW_ARCH must be x86_64 or i686")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${QUENDERFALL_MINGW_ARCH})
# try_compile and try_run read this file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENDERFALL_MINGW_ARCH)

# The win32 thread model: the run-time library's few locks are then Windows
# critical sections, and no thread library (winpthread) is linked in.
set(CMAKE_C_COMPILER ${QUENDERFALL_MINGW_ARCH}-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER ${QUENDERFALL_MINGW_ARCH}-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER ${QUENDERFALL_MINGW_ARCH}-w64-mingw32-windres)

# A Wine prefix in the build tree, so every build has its own, for the window
# tests; each check test has its own beside it (tests/wine/CMakeLists.txt).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wine")
