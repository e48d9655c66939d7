// Window classes for test windows on the real window system. The WinCron
// control classes superclass the system's BUTTON and EDIT, so that button
// state and text messages get real answers; any other class name becomes a
// plain window class.
#ifndef QUENDERFALL_SAMPLE_WINCRON_WINDOW_CLASSES_WIN32_H_
#define QUENDERFALL_SAMPLE_WINCRON_WINDOW_CLASSES_WIN32_H_

#include <string>

#include "sample_wincron/win32.h"

// Registers `name` unless this process already has. With a `window_proc`,
// that procedure receives the class's messages first and passes them on to
// BaseWindowProc; without one the class behaves like its base.
void RegisterWindowClass(const std::string& name, WNDPROC window_proc);

// The procedure behind `window`'s class: BUTTON's or EDIT's for the control
// classes, DefWindowProcA for any other.
WNDPROC BaseWindowProc(HWND window);

// The style that makes a control of `window_class` what WinCron's is: a push
// button, a check box, a text box; 0 for any other class.
DWORD ControlStyle(const std::string& window_class);

#endif  // QUENDERFALL_SAMPLE_WINCRON_WINDOW_CLASSES_WIN32_H_
