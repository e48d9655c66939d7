// The scanner: finds WinCron's forms among the top-level windows, keeps one
// record per form in ascending handle order, works each form's controls and
// asks the forms to close. It also notes whether an instance window of the
// companion tool Pellamo is present.
#ifndef QUENDERFALL_SCANNER_UTPELLAMO_H_
#define QUENDERFALL_SCANNER_UTPELLAMO_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/noinline.h"
#include "scanner/control_inspection.h"
#include "scanner/target.h"
#include "scanner/timer.h"
#include "winsys/window_lister.h"

class TPellamo {
 public:
  // A companion-instance window whose handle is own_handle is not counted.
  // Text boxes are read up to max_text_box_length characters; only the
  // fuzzers choose less, so that their hostile lengths stay cheap to read.
  explicit TPellamo(winsys::Handle own_handle,
                    size_t max_text_box_length = kMaxTextBoxLength);
  TPellamo(const TPellamo&) = delete;
  TPellamo& operator=(const TPellamo&) = delete;

  // Rebuilds Targets from the current top-level windows, sorted by handle,
  // and works the controls of every target form in that order.
  void Scan();
  // Sends the form a close request and waits until it has handled it.
  static void CloseTarget(const TWinCronWindowEntry* target);
  // Scans, then asks every target to close, in list order.
  void CloseAll();

  // The forms found by the last scan; may already be out of date.
  std::vector<std::unique_ptr<TWinCronWindowEntry>> Targets;
  winsys::Handle OwnHandle;
  // The target whose controls are being worked; set only during a scan.
  TWinCronWindowEntry* Current = nullptr;
  TWindowLister Lister;
  // Once set, stays set for the scanner's life.
  bool OtherInstanceRunning = false;
  // Idle: created disabled, never given a handler.
  TTimer Timer;
  // The longest text-box text a scan reads.
  const size_t MaxTextBoxLength;

 private:
  void VisitTopLevel(const TWindowEntry& entry);
  void VisitChild(const TWindowEntry& entry) const;
  QUENDERFALL_NOINLINE void AddTarget(const TWindowEntry& entry);
  void SortTargets();
  void InspectTargets();
};

#endif  // QUENDERFALL_SCANNER_UTPELLAMO_H_
