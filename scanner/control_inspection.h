// Works the controls of one WinCron form: clicks its command buttons and
// reads its check boxes and text boxes into the form's record.
#ifndef QUENDERFALL_SCANNER_CONTROL_INSPECTION_H_
#define QUENDERFALL_SCANNER_CONTROL_INSPECTION_H_

#include <cstddef>

#include "scanner/target.h"
#include "winsys/window_lister.h"

// The longest text-box text read. A text box belongs to another program,
// which may answer the length query with any number; anything longer than
// this is cut rather than allocated.
constexpr size_t kMaxTextBoxLength = 1 << 20;

// Handles one descendant window of `target`'s form. Command buttons are
// clicked; check boxes and text boxes only read, text boxes up to
// `max_text_length` characters (kMaxTextBoxLength but in fuzzers).
void InspectControl(const TWindowEntry& control, TWinCronWindowEntry& target,
                    size_t max_text_length);

#endif  // QUENDERFALL_SCANNER_CONTROL_INSPECTION_H_
