/*
 * Sorts one child window by its exact class name and updates the form's record from what it says.
 * Buttons are clicked and their captions parsed, while check boxes and text boxes are questioned
 * by message. Successive calls build on the same record, so the order in which controls arrive
 * decides which value ends up as previous, first or last.
 */
#include "scanner/control_inspection.h"

#include <algorithm>
#include <string>

#include "runtime/text.h"

namespace {

void ClickCommandButton(const TWindowEntry& button,
                        TWinCronWindowEntry& target) {
  winsys::SendMessageA(button.Handle, winsys::kBmClick, 0, 0);
  // The caption is the one read before the click.
  int32_t number = 0;
  if (runtime::TryStrToInt(button.Text, &number)) {
    // Saved before the overwrite: captions "12" then "7" leave 7 here and 12 as the previous
    // number.
    target.PreviousButtonNumber = target.ButtonNumber;
    target.ButtonNumber = number;
  } else {
    target.ButtonCaption = button.Text;
  }
}

void ReadCheckBox(const TWindowEntry& check_box, TWinCronWindowEntry& target) {
  // Only the plain checked state counts: checked with focus, pushed or
  // indeterminate bits reads as not checked.
  bool checked =
      winsys::SendMessageA(check_box.Handle, winsys::kBmGetState, 0, 0) == 1;
  std::string caption = runtime::AsciiUpper(check_box.Text);
  if (caption == "/CONTINUEONERROR") {
    target.ContinueOnError = checked;
  } else if (caption == "/LOG") {
    target.Log = checked;
  } else if (caption == "/NOUPDATE") {
    target.NoUpdate = checked;
  }
}

// A negative length reads as empty.
std::string ReadTextBoxText(winsys::Handle text_box, size_t max_length) {
  intptr_t claimed =
      winsys::SendMessageA(text_box, winsys::kWmGetTextLength, 0, 0);
  size_t length =
      claimed > 0 ? std::min(static_cast<size_t>(claimed), max_length) : 0;
  // The extra byte is for the terminator, which WM_GETTEXT counts in the buffer size.
  std::string text(length + 1, '\0');
  winsys::SendMessageA(text_box, winsys::kWmGetText, text.size(),
                       reinterpret_cast<intptr_t>(text.data()));
  // Removes the terminator and the unfilled tail, but also zeros inside the text: "a\0b" becomes
  // "ab".
  std::erase(text, '\0');
  return text;
}

void ReadTextBox(const TWindowEntry& text_box, TWinCronWindowEntry& target,
                 size_t max_length) {
  std::string text = ReadTextBoxText(text_box.Handle, max_length);
  // An empty text leaves FirstText empty, so the next text box gets another try at it.
  if (target.FirstText.empty()) {
    target.FirstText = text;
  } else {
    target.OtherText = text;
  }
}

}  // namespace

void InspectControl(const TWindowEntry& control, TWinCronWindowEntry& target,
                    size_t max_text_length) {
  if (control.WindowClass == "ThunderRT6CommandButton") {
    ClickCommandButton(control, target);
  } else if (control.WindowClass == "ThunderRT6CheckBox") {
    ReadCheckBox(control, target);
  } else if (control.WindowClass == "ThunderRT6TextBox") {
    ReadTextBox(control, target, max_text_length);
  }
}
