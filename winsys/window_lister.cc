#include "winsys/window_lister.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

// 256 characters with a limit of 255: at most 254 characters of text.
constexpr int kTextBufferSize = 256;
constexpr int kTextLimit = 255;

// The listing in progress. The buffers are reused from one window to the
// next and never cleared: each read says how many characters it wrote.
struct Listing {
  bool running = false;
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
    // No test reaches this: neither Windows nor Wine hands handle 0 to an
    // enumeration callback, and the simulated desktop has no window 0.
    return true;  // GCOVR_EXCL_LINE
  }
  TWindowEntry entry;
  entry.Handle = window;
  entry.Text = ReadWindowText(window, g_listing.text.data());
  entry.WindowClass = ReadClassName(window, g_listing.window_class.data());
  entry.OwnerHandle = winsys::GetOwnerOrParent(window);
  entry.OwnerText =
      ReadWindowText(entry.OwnerHandle, g_listing.owner_text.data());
  if (g_listing.visitor) {
    g_listing.visitor(entry);
  }
  return true;
}

// Holds the slot for one listing and leaves it idle again, however the
// listing ends. A listing started while another runs (from a visitor, or
// from a message to one of the thread's own windows handled while a send
// waits) gets no slot, so that it cannot take the running one's visitor or
// buffers. Nothing in the tool does that, so a debug build stops there and
// says so, where a release build would only find fewer windows.
class SlotClaim {
 public:
  explicit SlotClaim(TWindowVisitor visitor) : held_(!g_listing.running) {
    assert(held_ && "a listing was started while another one runs");
    if (!held_) {
      // Only a release build gets here, or to the same return in the
      // destructor: a debug build, as both coverage builds are, stops at the
      // assertion. The release builds of window_lister_test.cc run them.
      return;  // GCOVR_EXCL_LINE
    }
    g_listing.running = true;
    g_listing.visitor = visitor;
  }
  ~SlotClaim() {
    if (!held_) {
      return;  // GCOVR_EXCL_LINE: release builds only, as in the constructor
    }
    g_listing.visitor = nullptr;
    g_listing.running = false;
  }
  SlotClaim(const SlotClaim&) = delete;
  SlotClaim& operator=(const SlotClaim&) = delete;

  bool held() const { return held_; }

 private:
  const bool held_;
};

}  // namespace

bool TWindowLister::ListTopLevel(TWindowVisitor visitor) {
  SlotClaim slot(visitor);
  return slot.held() && winsys::EnumWindows(VisitWindow, 0);
}

bool TWindowLister::ListChildren(winsys::Handle parent,
                                 TWindowVisitor visitor) {
  SlotClaim slot(visitor);
  return slot.held() && winsys::EnumChildWindows(parent, VisitWindow, 0);
}
