// The record of one WinCron form found by a scan.
#ifndef QUENDERFALL_SCANNER_TARGET_H_
#define QUENDERFALL_SCANNER_TARGET_H_

#include <cstdint>
#include <string>

#include "winsys/window_system.h"

struct TWinCronWindowEntry {
  winsys::Handle Handle = 0;
  std::string Text;
  std::string WindowClass;
  // Caption of the last command button whose caption is not a number.
  std::string ButtonCaption;
  // Value of the last command button whose caption is a number, and the
  // value it held before that.
  int32_t ButtonNumber = -1;
  int32_t PreviousButtonNumber = -1;
  // States of the option check boxes.
  bool ContinueOnError = false;
  bool Log = false;
  bool NoUpdate = false;
  // Text of the last text box read once FirstText was set.
  std::string OtherText;
  // Text of the first text box read with a non-empty text.
  std::string FirstText;
};

#endif  // QUENDERFALL_SCANNER_TARGET_H_
