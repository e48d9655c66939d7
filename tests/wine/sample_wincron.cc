// A stand-in for WinCron that end-to-end tests run Quenderfall against.
//
//   sample_wincron.exe SCENARIO LOG_FILE
//
// Builds the windows of SCENARIO (see sample_scenarios.cc) and writes a ready
// line with its forms in ascending handle order and in listing order as the
// first line of LOG_FILE:
//
//   ready handles=jobs,schedule,settings listing=schedule,settings,jobs
//
// then one line for every message of interest that any of its windows
// receives from outside:
//
//   jobs.run BM_CLICK hwnd=0x1008a
//   jobs.name WM_GETTEXT 4 hwnd=0x10090
//
// It ends when its last target form has been destroyed, or after a bounded
// lifetime so that a forgotten instance cannot outlive a test run for long.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/wine/sample_scenarios.h"
#include "tests/wine/window_classes.h"
#include "winsys/windows_api.h"

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;

struct SampleWindow {
  std::string label;
  bool is_target = false;
  int closes_to_refuse = 0;
};

FILE* g_log = nullptr;
HWND g_main = nullptr;
bool g_ready = false;
// How many calls of SampleWindowProc are in progress.
int g_nesting = 0;
int g_live_targets = 0;
std::map<HWND, SampleWindow> g_windows;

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

// Only messages that come from outside are logged. What the window system
// sends while a window handles one (Wine reads a caption with WM_GETTEXT
// when a click activates its form) arrives nested and is left out.
void LogMessage(HWND window, UINT message, WPARAM wparam) {
  auto found = g_windows.find(window);
  std::string name = LoggedName(message, wparam);
  if (!g_ready || g_nesting > 0 || found == g_windows.end() || name.empty()) {
    return;
  }
  char handle[16];
  std::snprintf(handle, sizeof(handle), "0x%x", winsys::FromHwnd(window));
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

LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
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

LRESULT CALLBACK SampleWindowProc(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
  LogMessage(window, message, wparam);
  ++g_nesting;
  LRESULT result = HandleMessage(window, message, wparam, lparam);
  --g_nesting;
  return result;
}

HWND CreateTopLevel(const WindowSpec& planned, HWND owner) {
  DWORD style = WS_OVERLAPPEDWINDOW | (planned.visible ? WS_VISIBLE : 0);
  return CreateWindowExA(0, planned.window_class.c_str(), planned.text.c_str(),
                         style, 40, 40, 320, 240, owner, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void CreateControls(HWND form, const std::string& form_label,
                    const std::vector<ControlSpec>& controls) {
  std::map<std::string, HWND> by_label;
  int y = 8;
  for (const ControlSpec& planned : controls) {
    HWND parent =
        planned.container.empty() ? form : by_label.at(planned.container);
    HWND control = CreateWindowExA(
        0, planned.window_class.c_str(), planned.text.c_str(),
        WS_CHILD | WS_VISIBLE | ControlStyle(planned.window_class), 8, y, 120,
        20, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    y += 24;
    if (planned.checked) SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
    by_label[planned.label] = control;
    g_windows[control] = {form_label + "." + planned.label};
  }
}

// Returns the windows in the planned order.
std::vector<HWND> CreateWindows(const std::vector<WindowSpec>& specs,
                                bool are_targets,
                                std::map<std::string, HWND>& by_label) {
  std::vector<HWND> windows;
  for (const WindowSpec& planned : specs) {
    HWND owner = planned.owner.empty() ? nullptr : by_label.at(planned.owner);
    HWND window = CreateTopLevel(planned, owner);
    by_label[planned.label] = window;
    g_windows[window] = {planned.label, are_targets, planned.closes_to_refuse};
    CreateControls(window, planned.label, planned.controls);
    windows.push_back(window);
  }
  return windows;
}

std::vector<HWND> SortedByHandle(std::vector<HWND> windows) {
  std::sort(windows.begin(), windows.end(), [](HWND a, HWND b) {
    return winsys::FromHwnd(a) < winsys::FromHwnd(b);
  });
  return windows;
}

// Raising the forms from the bottom of the wanted listing to its top leaves
// them in that order.
void ArrangeListing(const std::vector<int>& listing,
                    const std::vector<HWND>& forms) {
  std::vector<HWND> by_handle = SortedByHandle(forms);
  for (auto rank = listing.rbegin(); rank != listing.rend(); ++rank) {
    SetWindowPos(by_handle[*rank - 1], HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

std::string JoinLabels(const std::vector<HWND>& windows) {
  std::string labels;
  for (HWND window : windows) {
    labels += (labels.empty() ? "" : ",") + g_windows.at(window).label;
  }
  return labels;
}

BOOL CALLBACK AppendTarget(HWND window, LPARAM lparam) {
  auto found = g_windows.find(window);
  if (found != g_windows.end() && found->second.is_target) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(window);
  }
  return TRUE;
}

// What the window system lists and the handles it gave, so that the tests
// know the order of closing and can check that listing order differs.
void WriteReadyLine() {
  std::vector<HWND> listed;
  EnumWindows(AppendTarget, reinterpret_cast<LPARAM>(&listed));
  WriteLogLine("ready handles=" + JoinLabels(SortedByHandle(listed)) +
               " listing=" + JoinLabels(listed));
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
  CreateWindows(scenario.others, false, by_label);
  std::vector<HWND> forms = CreateWindows(scenario.forms, true, by_label);
  g_live_targets = static_cast<int>(forms.size());
  ArrangeListing(scenario.listing, forms);
  return by_label.at("main");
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
  SetTimer(g_main, kLifetimeTimer, scenario->lifetime_ms, nullptr);
  WriteReadyLine();

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::fclose(g_log);
  return static_cast<int>(message.wParam);
}
