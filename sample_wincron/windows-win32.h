// The windows of the sample WinCron app and what it knows of each: its label
// in the log and how it behaves. Also counts how often the window system
// gives a new window the handle-table slot (the low 16 bits of a handle) of
// one the sample destroyed.
#ifndef QUENDERFALL_SAMPLE_WINCRON_WINDOWS_WIN32_H_
#define QUENDERFALL_SAMPLE_WINCRON_WINDOWS_WIN32_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sample_wincron/scenarios.h"
#include "sample_wincron/win32.h"

struct SampleWindow {
  std::string label = {};
  bool is_target = false;
  int closes_to_refuse = 0;
  int close_delay_ms = 0;
  ClickEffect click = ClickEffect::kNone;
  std::optional<int64_t> length_answer = {};
  bool made_by_churn = false;
};

// Creates `planned` with its controls, all with `window_proc` as their
// class's procedure. Its owner must have been created before.
HWND CreateSampleWindow(const WindowSpec& planned, bool is_target,
                        WNDPROC window_proc);

// Null for a window that is not, or no longer, the sample's.
SampleWindow* FindSampleWindow(HWND window);
// For WM_DESTROY: the window is the sample's no more.
void ForgetSampleWindow(HWND window);

// The live windows for which `which` holds, in ascending handle order.
std::vector<HWND> FindSampleWindows(
    const std::function<bool(const SampleWindow&)>& which);
std::vector<HWND> LiveTargets();

std::vector<HWND> SortedByHandle(std::vector<HWND> windows);
// The labels, separated by commas.
std::string JoinLabels(const std::vector<HWND>& windows);

// How often a new window got the slot of a destroyed one.
int ReusedSlots();

#endif  // QUENDERFALL_SAMPLE_WINCRON_WINDOWS_WIN32_H_
