# Cross-builds 32-bit Windows programs with MinGW-w64 and runs them (tests,
# try_run) under headless 64-bit Wine, in its WoW64 mode.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The win32 thread model: the run-time library's few locks are then Windows
# critical sections, and no thread library (winpthread) is linked in.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The Wine prefix lives in the build tree, so every build has its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wine")
