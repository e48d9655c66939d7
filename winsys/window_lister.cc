#include "winsys/window_lister.h"

#include <utility>

namespace {

TWindowVisitor g_visitor;

// 256 characters with a limit of 255: at most 254 characters of text.
constexpr int kTextBufferSize = 256;
constexpr int kTextLimit = 255;

std::string ReadWindowText(winsys::Handle window) {
  char buffer[kTextBufferSize] = {};
  winsys::GetWindowTextA(window, buffer, kTextLimit);
  return buffer;
}

std::string ReadClassName(winsys::Handle window) {
  char buffer[kTextBufferSize] = {};
  winsys::GetClassNameA(window, buffer, kTextLimit);
  return buffer;
}

// Never stops the enumeration early.
bool VisitWindow(winsys::Handle window, intptr_t /*param*/) {
  if (window == 0) return true;
  TWindowEntry entry;
  entry.Handle = window;
  entry.Text = ReadWindowText(window);
  entry.WindowClass = ReadClassName(window);
  entry.OwnerHandle = static_cast<winsys::Handle>(
      winsys::GetWindowLongA(window, winsys::kGwlHwndParent));
  entry.OwnerText = ReadWindowText(entry.OwnerHandle);
  if (g_visitor) g_visitor(entry);
  return true;
}

}  // namespace

bool TWindowLister::ListTopLevel(TWindowVisitor visitor) {
  g_visitor = std::move(visitor);
  return winsys::EnumWindows(VisitWindow, 0);
}

bool TWindowLister::ListChildren(winsys::Handle parent,
                                 TWindowVisitor visitor) {
  g_visitor = std::move(visitor);
  return winsys::EnumChildWindows(parent, VisitWindow, 0);
}
