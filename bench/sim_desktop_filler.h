// Fills the simulated desktop with the windows the host benchmarks scan.
#ifndef QUENDERFALL_BENCH_SIM_DESKTOP_FILLER_H_
#define QUENDERFALL_BENCH_SIM_DESKTOP_FILLER_H_

// Replaces the desktop's windows with `windows` top-level windows, of which
// `targets` are WinCron forms of ten controls each, listed in an order that
// is not their handle order. The rest are ordinary application windows and
// their owned dialogs, and one WinCron main window that owns the forms.
void FillSimulatedDesktop(int windows, int targets);

#endif  // QUENDERFALL_BENCH_SIM_DESKTOP_FILLER_H_
