// A stand-in for WinCron that end-to-end tests run Quenderfall against.
//
//   sample_wincron.exe SCENARIO LOG_FILE
//
// Builds the windows of SCENARIO (see sample_scenarios.cc), writes
// "ready listing=form2,form3,form1" (its forms in listing order) as the first
// line of LOG_FILE, then logs one line for every message of interest that any
// of its windows receives:
//
//   form1.run BM_CLICK hwnd=0x1008a
//   form1.name WM_GETTEXT 4 hwnd=0x10090
//
// It ends when its last target form has been destroyed, or after a bounded
// lifetime so that a forgotten instance cannot outlive a test run for long.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/wine/sample_scenarios.h"
#include "tests/wine/window_classes.h"
#include "winsys/windows_api.h"

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60 * 1000;

struct SampleWindow {
  std::string label;
  bool is_target = false;
  int closes_to_refuse = 0;
};

FILE* g_log = nullptr;
HWND g_main = nullptr;
bool g_ready = false;
int g_live_targets = 0;
std::map<HWND, SampleWindow> g_windows;

uint32_t HandleValue(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

void WriteLogLine(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

// Same names and arguments as the simulated desktop's log.
std::string LoggedName(UINT message, WPARAM wparam) {
  switch (message) {
    case BM_CLICK:
      return "BM_CLICK";
    case BM_GETSTATE:
      return "BM_GETSTATE";
    case WM_GETTEXTLENGTH:
      return "WM_GETTEXTLENGTH";
    case WM_GETTEXT:
      return "WM_GETTEXT " + std::to_string(wparam);
    case WM_CLOSE:
      return "WM_CLOSE";
    default:
      return "";
  }
}

void LogMessage(HWND window, UINT message, WPARAM wparam) {
  auto found = g_windows.find(window);
  std::string name = LoggedName(message, wparam);
  if (!g_ready || found == g_windows.end() || name.empty()) return;
  char handle[16];
  std::snprintf(handle, sizeof(handle), "0x%x", HandleValue(window));
  WriteLogLine(found->second.label + " " + name + " hwnd=" + handle);
}

LRESULT OnClose(HWND window) {
  auto found = g_windows.find(window);
  if (found != g_windows.end() && found->second.closes_to_refuse > 0) {
    --found->second.closes_to_refuse;
    return 0;
  }
  DestroyWindow(window);
  return 0;
}

void OnDestroy(HWND window) {
  auto found = g_windows.find(window);
  if (found == g_windows.end()) return;
  if (found->second.is_target && --g_live_targets == 0) PostQuitMessage(0);
  g_windows.erase(found);
}

void OnLifetimeOver() { PostQuitMessage(1); }

LRESULT CALLBACK SampleWindowProc(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
  LogMessage(window, message, wparam);
  switch (message) {
    case WM_CLOSE:
      return OnClose(window);
    case WM_DESTROY:
      OnDestroy(window);
      break;
    case WM_TIMER:
      if (window == g_main && wparam == kLifetimeTimer) {
        OnLifetimeOver();
        return 0;
      }
      break;
  }
  return CallWindowProcA(BaseWindowProc(window), window, message, wparam,
                         lparam);
}

HWND CreateTopLevel(const WindowSpec& spec, HWND owner) {
  DWORD style = WS_OVERLAPPEDWINDOW | (spec.visible ? WS_VISIBLE : 0);
  return CreateWindowExA(0, spec.window_class.c_str(), spec.text.c_str(), style,
                         40, 40, 320, 240, owner, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void CreateControls(HWND form, const std::string& form_label,
                    const std::vector<ControlSpec>& controls) {
  std::map<std::string, HWND> by_label;
  int y = 8;
  for (const ControlSpec& spec : controls) {
    HWND parent = spec.container.empty() ? form : by_label[spec.container];
    HWND control = CreateWindowExA(
        0, spec.window_class.c_str(), spec.text.c_str(),
        WS_CHILD | WS_VISIBLE | ControlStyle(spec.window_class), 8, y, 120, 20,
        parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    y += 24;
    if (spec.checked) SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
    by_label[spec.label] = control;
    g_windows[control] = {form_label + "." + spec.label};
  }
}

// Forms are labelled in ascending handle order, the order Quenderfall must
// close them in, so that expected logs can name them without knowing the
// handles Wine hands out.
std::vector<HWND> CreateForms(const Scenario& scenario, HWND main) {
  std::vector<HWND> forms;
  for (const WindowSpec& spec : scenario.forms) {
    forms.push_back(CreateTopLevel(spec, main));
  }
  std::sort(forms.begin(), forms.end(),
            [](HWND a, HWND b) { return HandleValue(a) < HandleValue(b); });
  for (size_t i = 0; i < forms.size(); ++i) {
    const WindowSpec& spec = scenario.forms[i];
    std::string label = "form" + std::to_string(i + 1);
    g_windows[forms[i]] = {label, true, spec.closes_to_refuse};
    CreateControls(forms[i], label, spec.controls);
  }
  g_live_targets = static_cast<int>(forms.size());
  return forms;
}

// Raising the forms from the bottom of the wanted listing to its top leaves
// them in that order.
void ArrangeListing(const std::vector<HWND>& forms,
                    const std::vector<int>& listing) {
  for (auto it = listing.rbegin(); it != listing.rend(); ++it) {
    SetWindowPos(forms[*it - 1], HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

BOOL CALLBACK AppendTargetLabel(HWND window, LPARAM lparam) {
  auto found = g_windows.find(window);
  if (found != g_windows.end() && found->second.is_target) {
    auto* labels = reinterpret_cast<std::string*>(lparam);
    *labels += (labels->empty() ? "" : ",") + found->second.label;
  }
  return TRUE;
}

// What the window system lists, not what was asked for: the tests check
// that the listing really differs from handle order.
void WriteReadyLine() {
  std::string labels;
  EnumWindows(AppendTargetLabel, reinterpret_cast<LPARAM>(&labels));
  WriteLogLine("ready listing=" + labels);
  g_ready = true;
}

void RegisterClasses(const Scenario& scenario) {
  for (const auto* windows : {&scenario.others, &scenario.forms}) {
    for (const WindowSpec& window : *windows) {
      RegisterWindowClass(window.window_class, SampleWindowProc);
      for (const ControlSpec& control : window.controls) {
        RegisterWindowClass(control.window_class, SampleWindowProc);
      }
    }
  }
}

// Returns the WinCron main window.
HWND BuildScenario(const Scenario& scenario) {
  RegisterClasses(scenario);
  std::map<std::string, HWND> by_label;
  for (const WindowSpec& spec : scenario.others) {
    HWND owner = spec.owner.empty() ? nullptr : by_label[spec.owner];
    HWND window = CreateTopLevel(spec, owner);
    by_label[spec.label] = window;
    g_windows[window] = {spec.label};
    CreateControls(window, spec.label, spec.controls);
  }
  HWND main = by_label["main"];
  ArrangeListing(CreateForms(scenario, main), scenario.listing);
  return main;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Scenario> scenario;
  if (argc == 3) scenario = FindScenario(argv[1]);
  if (!scenario) {
    std::fprintf(stderr, "usage: sample_wincron.exe SCENARIO LOG_FILE\n");
    return 2;
  }
  g_log = std::fopen(argv[2], "wb");
  if (g_log == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  g_main = BuildScenario(*scenario);
  SetTimer(g_main, kLifetimeTimer, kLifetimeMs, nullptr);
  WriteReadyLine();

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::fclose(g_log);
  return static_cast<int>(message.wParam);
}
