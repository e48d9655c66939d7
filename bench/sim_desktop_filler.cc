/*
 * Builds a repeatable desktop in the shared SimulatedDesktop, replacing what it held. The main
 * window is added first because its handle becomes the owner of every form. One pass over the
 * remaining slots then adds a form with its controls, a dialog or an application window to each.
 */
#include "bench/sim_desktop_filler.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "winsys/simulated_desktop.h"

namespace {

using winsys::Handle;
using winsys::SimulatedDesktop;
using winsys::SimWindow;

// Ten controls as a WinCron form holds them: three nested in a frame.
void AddFormControls(Handle form) {
  SimulatedDesktop& desktop = SimulatedDesktop::Get();
  auto add = [&desktop](Handle parent, const char* window_class,
                        const char* text) {
    // No handle is given here, so the desktop chooses one and returns it; the frame's is needed as
    // the parent of its check boxes.
    return desktop.Add(
        {.text = text, .window_class = window_class, .parent = parent});
  };
  add(form, "ThunderRT6CommandButton", "Run now");
  add(form, "ThunderRT6CommandButton", "12");
  add(form, "ThunderRT6TextBox", "C:\\Jobs\\nightly backup.cmd");
  add(form, "ThunderRT6TextBox", "every day at 02:00");
  add(form, "ThunderRT6Label", "Command line:");
  Handle frame = add(form, "ThunderRT6Frame", "Options");
  add(frame, "ThunderRT6CheckBox", "/ContinueOnError");
  add(frame, "ThunderRT6CheckBox", "/Log");
  add(frame, "ThunderRT6CheckBox", "/NoUpdate");
  add(form, "ThunderRT6CommandButton", " 7");
}

}  // namespace

void FillSimulatedDesktop(int windows, int targets) {
  SimulatedDesktop& desktop = SimulatedDesktop::Get();
  desktop.Reset();
  // Top-level handles in a fixed pseudo-random order, so that sorting the
  // targets has work to do; children take the free handles in between.
  std::vector<Handle> handles(windows);
  // Handles run 0x20000, 0x20004, 0x20008 and so on, and the constant seed below gives the same
  // order on every run.
  for (int i = 0; i < windows; ++i) handles[i] = 0x20000 + 4 * i;
  std::shuffle(handles.begin(), handles.end(), std::mt19937(20240601));

  // The main window takes slot 0, so `windows` must be at least 1.
  Handle main = desktop.Add({.handle = handles[0],
                             .text = "WinCron",
                             .window_class = "ThunderRT6Main"});
  // Targets spread evenly among the other windows.
  std::vector<bool> is_form(windows, false);
  for (int k = 0; k < targets; ++k) {
    // Slot 0 is skipped. For 1000 windows and 10 targets, k = 0, 1 and 9 give slots 1, 100 and
    // 900. The slots are distinct only while `targets` is at most windows - 1; beyond that some
    // would coincide and fewer forms would be added.
    is_form[1 + static_cast<int64_t>(k) * (windows - 1) / targets] = true;
  }
  Handle last_application = 0;
  for (int i = 1; i < windows; ++i) {
    if (is_form[i]) {
      Handle handle = desktop.Add({.handle = handles[i],
                                   .text = "Job " + std::to_string(i),
                                   .window_class = "ThunderRT6FormDC",
                                   .owner = main});
      AddFormControls(handle);
    } else if (i % 4 == 0 && last_application != 0) {
      // A dialog needs an application window added before it. Without forms, slot 4 becomes a
      // dialog owned by the window of slot 3; while no application exists yet, the slot gets an
      // application window instead.
      desktop.Add({.handle = handles[i],
                   .text = "Save As",
                   .window_class = "#32770",
                   .owner = last_application});
    } else {
      last_application =
          desktop.Add({.handle = handles[i],
                       .text = "Document " + std::to_string(i) + " - Editor",
                       .window_class = "Chrome_WidgetWin_1"});
    }
  }
}
