#include "sample_wincron/window_classes-win32.h"

#include <map>

namespace {

struct Superclass {
  const char* name;
  const char* base;
  DWORD style;
};

constexpr Superclass kSuperclasses[] = {
    {"ThunderRT6CommandButton", "BUTTON", BS_PUSHBUTTON},
    {"ThunderRT6CheckBox", "BUTTON", BS_AUTOCHECKBOX},
    {"ThunderRT6TextBox", "EDIT", ES_AUTOHSCROLL | WS_BORDER},
};

const Superclass* FindSuperclass(const std::string& name) {
  for (const Superclass& superclass : kSuperclasses) {
    if (name == superclass.name) return &superclass;
  }
  return nullptr;
}

// Base procedures by class atom, for the classes registered here.
std::map<ATOM, WNDPROC>& BaseProcs() {
  static std::map<ATOM, WNDPROC> base_procs;
  return base_procs;
}

}  // namespace

void RegisterWindowClass(const std::string& name, WNDPROC window_proc) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class = {};
  if (GetClassInfoA(instance, name.c_str(), &window_class)) return;

  const Superclass* superclass = FindSuperclass(name);
  WNDPROC base_proc = DefWindowProcA;
  if (superclass != nullptr) {
    // Keeps the base's extra window bytes and styles, which its
    // procedure relies on.
    GetClassInfoA(nullptr, superclass->base, &window_class);
    base_proc = window_class.lpfnWndProc;
  } else {
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  window_class.lpfnWndProc = window_proc != nullptr ? window_proc : base_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = name.c_str();
  ATOM atom = RegisterClassA(&window_class);
  BaseProcs()[atom] = base_proc;
}

WNDPROC BaseWindowProc(HWND window) {
  auto found =
      BaseProcs().find(static_cast<ATOM>(GetClassWord(window, GCW_ATOM)));
  return found != BaseProcs().end() ? found->second : DefWindowProcA;
}

DWORD ControlStyle(const std::string& window_class) {
  const Superclass* superclass = FindSuperclass(window_class);
  return superclass != nullptr ? superclass->style : 0;
}
