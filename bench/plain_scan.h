// The baseline the scanner is measured against: the window-system calls of
// one scan, in the same order, made from a plain loop with fixed buffers,
// C string comparisons and a vector of handles, without the system's classes.
#ifndef QUENDERFALL_BENCH_PLAIN_SCAN_H_
#define QUENDERFALL_BENCH_PLAIN_SCAN_H_

#include <vector>

#include "winsys/window_system.h"

class PlainScan {
 public:
  // Lists the top-level windows, picks WinCron's forms, sorts them by handle
  // and works each form's controls, as one TPellamo::Scan does.
  void Run();

  const std::vector<winsys::Handle>& targets() const { return targets_; }
  bool other_instance_running() const { return other_instance_running_; }

 private:
  static bool VisitTopLevel(winsys::Handle window, intptr_t self);
  static bool VisitChild(winsys::Handle window, intptr_t self);
  void ReadTextBox(winsys::Handle text_box);

  std::vector<winsys::Handle> targets_;
  std::vector<char> text_buffer_;  // reused from one text box to the next
  bool other_instance_running_ = false;
};

#endif  // QUENDERFALL_BENCH_PLAIN_SCAN_H_
