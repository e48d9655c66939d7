// DesktopBuilder on the real window system: Windows, or Wine.
#include "sample_wincron/window_classes-win32.h"
#include "tests/desktop_builder.h"
#include "winsys/windows_api.h"

using winsys::FromHwnd;
using winsys::ToHwnd;

// Creates real windows through the Win32 ANSI calls and keeps their handles in built_ for the
// destructor. The window class is registered first, because CreateWindowExA fails for an unknown
// class. DestroyWindow works only on windows of the calling thread, so a builder must be destroyed
// on the thread that used it.
DesktopBuilder::~DesktopBuilder() {
  // Latest first. A window already destroyed with its parent or owner makes
  // DestroyWindow fail, which is harmless.
  for (auto it = built_.rbegin(); it != built_.rend(); ++it) {
    DestroyWindow(ToHwnd(*it));
  }
}

winsys::Handle DesktopBuilder::TopLevel(const std::string& text,
                                        const std::string& window_class,
                                        winsys::Handle owner) {
  RegisterWindowClass(window_class, nullptr);
  // Without WS_CHILD the parent argument names the owner. WS_VISIBLE is left out, so the window
  // stays hidden.
  HWND window = CreateWindowExA(
      0, window_class.c_str(), text.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 320,
      240, ToHwnd(owner), nullptr, GetModuleHandleA(nullptr), nullptr);
  built_.push_back(FromHwnd(window));
  return built_.back();
}

winsys::Handle DesktopBuilder::Child(winsys::Handle parent,
                                     const std::string& text,
                                     const std::string& window_class) {
  RegisterWindowClass(window_class, nullptr);
  HWND window = CreateWindowExA(
      0, window_class.c_str(), text.c_str(),
      WS_CHILD | WS_VISIBLE | ControlStyle(window_class), 0, 0, 120, 20,
      ToHwnd(parent), nullptr, GetModuleHandleA(nullptr), nullptr);
  built_.push_back(FromHwnd(window));
  return built_.back();
}

void DesktopBuilder::Check(winsys::Handle check_box) {
  // SendMessageA returns after the check box has handled the message.
  SendMessageA(ToHwnd(check_box), BM_SETCHECK, BST_CHECKED, 0);
}
