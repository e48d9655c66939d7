// The conversion between the system's 32-bit window handles and native ones.
// Wine never hands out a handle with its top bit set, so no test on real
// windows sees the difference that this one pins down.
#include <gtest/gtest.h>

#include <cstdint>

#include "winsys/windows_api.h"

namespace {

TEST(WindowsApiTest, HandleBecomesAnHwndSignExtendedFrom32Bits) {
  struct Case {
    winsys::Handle handle;
    uint64_t hwnd;  // as a 64-bit build has it; a 32-bit one, its low half
  };
  const Case kCases[] = {
      {0x0, 0x0},
      {0x1008A, 0x1008A},
      {0x7FFFFFFF, 0x7FFFFFFF},
      {0x80000001, 0xFFFFFFFF80000001},
      {0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
  };
  for (const Case& c : kCases) {
    HWND hwnd = winsys::ToHwnd(c.handle);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hwnd), static_cast<uintptr_t>(c.hwnd))
        << std::hex << c.handle;
    EXPECT_EQ(winsys::FromHwnd(hwnd), c.handle) << std::hex << c.handle;
  }
}

}  // namespace
