/*
 * Makes one scan's window-system calls in two phases. Run first collects matching top-level
 * windows in targets_, then sorts them and enumerates the children of each. The enumeration
 * callbacks are static, so the PlainScan object travels through them as an integer and is cast
 * back.
 */
#include "bench/plain_scan.h"

#include <algorithm>
#include <cstring>

#include "scanner/control_inspection.h"

namespace {

// The buffers have one byte more than the limit passed to the reads, which counts the terminating
// 0, so at most 254 characters of a text are kept.
constexpr int kTextLimit = 255;

struct WindowTexts {
  char text[kTextLimit + 1];
  char window_class[kTextLimit + 1];
  char owner_text[kTextLimit + 1];
};

// The four reads the lister makes of every window. The first byte is cleared
// because a failed read need not write the terminating 0.
void ReadWindow(winsys::Handle window, WindowTexts& texts) {
  texts.text[0] = texts.window_class[0] = texts.owner_text[0] = '\0';
  winsys::GetWindowTextA(window, texts.text, kTextLimit);
  winsys::GetClassNameA(window, texts.window_class, kTextLimit);
  winsys::GetWindowTextA(winsys::GetOwnerOrParent(window), texts.owner_text,
                         kTextLimit);
}

bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

void PlainScan::Run() {
  targets_.clear();
  winsys::EnumWindows(VisitTopLevel, reinterpret_cast<intptr_t>(this));
  std::sort(targets_.begin(), targets_.end());
  for (winsys::Handle target : targets_) {
    winsys::EnumChildWindows(target, VisitChild,
                             reinterpret_cast<intptr_t>(this));
  }
}

bool PlainScan::VisitTopLevel(winsys::Handle window, intptr_t self) {
  // Returning true keeps the enumeration going; false would stop it before the remaining windows
  // are seen.
  if (window == 0) return true;
  WindowTexts texts;
  ReadWindow(window, texts);
  auto& scan = *reinterpret_cast<PlainScan*>(self);
  // A form is recognised by its owner's caption and its own class, whatever its own caption says.
  if (Equal(texts.owner_text, "WinCron")) {
    if (Equal(texts.window_class, "ThunderRT6FormDC") ||
        Equal(texts.window_class, "ThunderRTForm")) {
      scan.targets_.push_back(window);
    }
  } else if (Equal(texts.window_class, "TForm1") &&
             Equal(texts.owner_text, "Pellamo") &&
             Equal(texts.text, "Pellamo Instance")) {
    scan.other_instance_running_ = true;
  }
  return true;
}

bool PlainScan::VisitChild(winsys::Handle window, intptr_t self) {
  if (window == 0) return true;
  WindowTexts texts;
  // The owner text goes unused for children, but reading it keeps the calls equal to the
  // scanner's.
  ReadWindow(window, texts);
  if (Equal(texts.window_class, "ThunderRT6CommandButton")) {
    winsys::SendMessageA(window, winsys::kBmClick, 0, 0);
  } else if (Equal(texts.window_class, "ThunderRT6CheckBox")) {
    // The reply is dropped because only the cost of the message counts here.
    winsys::SendMessageA(window, winsys::kBmGetState, 0, 0);
  } else if (Equal(texts.window_class, "ThunderRT6TextBox")) {
    reinterpret_cast<PlainScan*>(self)->ReadTextBox(window);
  }
  return true;
}

void PlainScan::ReadTextBox(winsys::Handle text_box) {
  intptr_t length =
      winsys::SendMessageA(text_box, winsys::kWmGetTextLength, 0, 0);
  // The length is the window's own answer and can be any number. Clamping turns -5 into 0, so the
  // buffer below still has one byte, and caps a huge answer at kMaxTextBoxLength.
  length = std::clamp<intptr_t>(length, 0, kMaxTextBoxLength);
  text_buffer_.assign(length + 1, '\0');
  winsys::SendMessageA(text_box, winsys::kWmGetText, text_buffer_.size(),
                       reinterpret_cast<intptr_t>(text_buffer_.data()));
}
