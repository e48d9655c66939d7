// The window tests' entry point. They build, list and click real windows, so
// they run on a desktop of their own, never on the one they were started
// from, where a user's own WinCron may be running. Window listings cover the
// calling thread's desktop, and every window of the tests is made on the
// main thread.
#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "winsys/windows_api.h"

int main(int argc, char** argv) {
  // A name of its own, should two runs overlap.
  std::string name =
      "quenderfall-window-tests-" + std::to_string(GetCurrentProcessId());
  HDESK desktop =
      CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  // Before the first window: a thread with windows cannot change desktops.
  if (desktop == nullptr || !SetThreadDesktop(desktop)) {
    std::fprintf(stderr, "cannot switch to desktop %s: error %lu\n",
                 name.c_str(), GetLastError());
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
