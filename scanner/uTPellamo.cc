/*
 * Scans in two passes: the first collects matching top-level windows into Targets, the second
 * lists each target's children and passes them to InspectControl. Current tells the child callback
 * which record to fill. CloseAll begins with a full scan, so it also clicks the buttons of every
 * form before asking it to close.
 */
#include "scanner/uTPellamo.h"

#include <algorithm>

#include "scanner/control_inspection.h"

TPellamo::TPellamo(winsys::Handle own_handle, size_t max_text_box_length)
    : OwnHandle(own_handle), MaxTextBoxLength(max_text_box_length) {
  Timer.SetEnabled(false);
}

void TPellamo::Scan() {
  // Frees the records of the previous scan, so pointers taken from Targets do not survive a new
  // one.
  Targets.clear();
  Lister.ListTopLevel([this](const TWindowEntry& e) { VisitTopLevel(e); });
  // Must come before the inspection, because the order of Targets is the order in which the forms'
  // buttons are clicked.
  SortTargets();
  InspectTargets();
  if (Targets.empty()) {
    Timer.SetEnabled(false);
  }
}

void TPellamo::CloseTarget(const TWinCronWindowEntry* target) {
  if (target == nullptr) {
    return;
  }
  winsys::SendMessageA(target->Handle, winsys::kWmClose, 0, 0);
}

void TPellamo::CloseAll() {
  Scan();
  for (const auto& target : Targets) {
    // Closing removes nothing from Targets; the records stay until the next scan.
    CloseTarget(target.get());
  }
  Timer.SetEnabled(false);
}

void TPellamo::VisitTopLevel(const TWindowEntry& entry) {
  if (entry.OwnerText == "WinCron") {
    if (entry.WindowClass == "ThunderRT6FormDC" ||
        entry.WindowClass == "ThunderRTForm") {
      AddTarget(entry);
    }
    return;
  }
  if (entry.WindowClass == "TForm1" && entry.OwnerText == "Pellamo" &&
      entry.Text == "Pellamo Instance" && entry.Handle != OwnHandle) {
    OtherInstanceRunning = true;
  }
}

// Apart from VisitTopLevel, which runs for every window, so that the few
// windows that are targets cost the others nothing.
void TPellamo::AddTarget(const TWindowEntry& entry) {
  auto target = std::make_unique<TWinCronWindowEntry>();
  target->Handle = entry.Handle;
  target->Text = entry.Text;
  target->WindowClass = entry.WindowClass;
  Targets.push_back(std::move(target));
}

// Ascending by handle as unsigned numbers; forms with equal handles keep
// their listing order.
void TPellamo::SortTargets() {
  std::stable_sort(
      Targets.begin(), Targets.end(),
      [](const auto& a, const auto& b) { return a->Handle < b->Handle; });
}

void TPellamo::InspectTargets() {
  for (const auto& target : Targets) {
    Current = target.get();
    Lister.ListChildren(target->Handle,
                        [this](const TWindowEntry& e) { VisitChild(e); });
  }
  // Left set, it would dangle once the next scan clears Targets.
  Current = nullptr;
}

void TPellamo::VisitChild(const TWindowEntry& entry) const {
  if (Current != nullptr) {
    InspectControl(entry, *Current, MaxTextBoxLength);
  }
}
