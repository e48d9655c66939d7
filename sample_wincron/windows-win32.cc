#include "sample_wincron/windows-win32.h"

#include <algorithm>
#include <map>
#include <set>

#include "sample_wincron/window_classes-win32.h"

namespace {

std::map<HWND, SampleWindow> g_windows;
std::map<std::string, HWND> g_top_level_by_label;
std::set<WORD> g_freed_slots;
int g_reused_slots = 0;

WORD SlotOf(HWND window) { return LOWORD(HandleValue(window)); }

void Track(HWND window, SampleWindow sample) {
  if (g_freed_slots.erase(SlotOf(window)) > 0) ++g_reused_slots;
  g_windows[window] = std::move(sample);
}

HWND CreateTopLevel(const WindowSpec& planned, HWND owner) {
  DWORD style = WS_OVERLAPPEDWINDOW | (planned.visible ? WS_VISIBLE : 0);
  return CreateWindowExA(0, planned.window_class.c_str(), planned.text.c_str(),
                         style, 40, 40, 320, 240, owner, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void CreateControls(HWND form, const std::string& form_label,
                    const std::vector<ControlSpec>& controls,
                    WNDPROC window_proc) {
  std::map<std::string, HWND> by_label;
  int y = 8;
  for (const ControlSpec& planned : controls) {
    RegisterWindowClass(planned.window_class, window_proc);
    HWND parent =
        planned.container.empty() ? form : by_label.at(planned.container);
    HWND control = CreateWindowExA(
        0, planned.window_class.c_str(), planned.text.c_str(),
        WS_CHILD | WS_VISIBLE | ControlStyle(planned.window_class), 8, y, 120,
        20, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    y += 24;
    if (planned.checked) SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
    by_label[planned.label] = control;
    Track(control, {.label = form_label + "." + planned.label,
                    .click = planned.click,
                    .length_answer = planned.length_answer});
  }
}

}  // namespace

HWND CreateSampleWindow(const WindowSpec& planned, bool is_target,
                        WNDPROC window_proc) {
  RegisterWindowClass(planned.window_class, window_proc);
  HWND owner =
      planned.owner.empty() ? nullptr : g_top_level_by_label.at(planned.owner);
  HWND window = CreateTopLevel(planned, owner);
  g_top_level_by_label[planned.label] = window;
  Track(window, {.label = planned.label,
                 .is_target = is_target,
                 .closes_to_refuse = planned.closes_to_refuse,
                 .close_delay_ms = planned.close_delay_ms});
  CreateControls(window, planned.label, planned.controls, window_proc);
  return window;
}

SampleWindow* FindSampleWindow(HWND window) {
  auto found = g_windows.find(window);
  return found != g_windows.end() ? &found->second : nullptr;
}

void ForgetSampleWindow(HWND window) {
  if (g_windows.erase(window) > 0) g_freed_slots.insert(SlotOf(window));
}

std::vector<HWND> FindSampleWindows(
    const std::function<bool(const SampleWindow&)>& which) {
  std::vector<HWND> found;
  for (const auto& [window, sample] : g_windows) {
    if (which(sample)) found.push_back(window);
  }
  return SortedByHandle(found);
}

std::vector<HWND> LiveTargets() {
  return FindSampleWindows(
      [](const SampleWindow& sample) { return sample.is_target; });
}

std::vector<HWND> SortedByHandle(std::vector<HWND> windows) {
  std::sort(windows.begin(), windows.end(),
            [](HWND a, HWND b) { return HandleValue(a) < HandleValue(b); });
  return windows;
}

std::string JoinLabels(const std::vector<HWND>& windows) {
  std::string labels;
  for (HWND window : windows) {
    labels += (labels.empty() ? "" : ",") + g_windows.at(window).label;
  }
  return labels;
}

int ReusedSlots() { return g_reused_slots; }
