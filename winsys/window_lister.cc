#include "winsys/window_lister.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// 256 characters with a limit of 255: at most 254 characters of text.
constexpr int kTextBufferSize = 256;
constexpr int kTextLimit = 255;

// The listing in progress. The buffers are reused from one window to the
// next and never cleared: each read says how many characters it wrote.
struct Listing {
  TWindowVisitor visitor;
  std::array<char, kTextBufferSize> text;
  std::array<char, kTextBufferSize> window_class;
  std::array<char, kTextBufferSize> owner_text;
};
Listing g_listing;

// The characters a read that reports `written` of them put into `buffer`,
// up to the first of code 0.
std::string_view ReadText(const char* buffer, int written) {
  if (written <= 0) {
    return {};
  }
  size_t count = std::min(written, kTextLimit - 1);
  return {buffer, strnlen(buffer, count)};
}

std::string_view ReadWindowText(winsys::Handle window, char* buffer) {
  return ReadText(buffer, winsys::GetWindowTextA(window, buffer, kTextLimit));
}

std::string_view ReadClassName(winsys::Handle window, char* buffer) {
  return ReadText(buffer, winsys::GetClassNameA(window, buffer, kTextLimit));
}

// Never stops the enumeration early.
bool VisitWindow(winsys::Handle window, intptr_t /*param*/) {
  if (window == 0) {
    return true;
  }
  TWindowEntry entry;
  entry.Handle = window;
  entry.Text = ReadWindowText(window, g_listing.text.data());
  entry.WindowClass = ReadClassName(window, g_listing.window_class.data());
  entry.OwnerHandle = static_cast<winsys::Handle>(
      winsys::GetWindowLongA(window, winsys::kGwlHwndParent));
  entry.OwnerText =
      ReadWindowText(entry.OwnerHandle, g_listing.owner_text.data());
  if (g_listing.visitor) {
    g_listing.visitor(entry);
  }
  return true;
}

}  // namespace

bool TWindowLister::ListTopLevel(TWindowVisitor visitor) {
  g_listing.visitor = visitor;
  return winsys::EnumWindows(VisitWindow, 0);
}

bool TWindowLister::ListChildren(winsys::Handle parent,
                                 TWindowVisitor visitor) {
  g_listing.visitor = visitor;
  return winsys::EnumChildWindows(parent, VisitWindow, 0);
}
