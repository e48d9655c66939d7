// GoogleTest's hook for the platform it is built on, found before its own
// empty one. The Windows builds use MinGW-w64's win32 thread model, where
// GCC 12 has no std::mutex, on which GoogleTest's Notification waits; this
// one waits on an atomic flag instead. Only threads that GoogleTest's own
// tests start use it, and the tests here start none.
#ifndef QUENDERFALL_TESTS_WINE_GTEST_PORT_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define QUENDERFALL_TESTS_WINE_GTEST_PORT_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  void Notify() { notified_ = true; }
  void WaitForNotification() {
    while (!notified_) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif  // QUENDERFALL_TESTS_WINE_GTEST_PORT_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
