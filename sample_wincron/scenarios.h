// The window trees the sample WinCron app builds, one per scenario name.
// Every member has an initializer, so that a scenario names only what matters.
#ifndef QUENDERFALL_SAMPLE_WINCRON_SCENARIOS_H_
#define QUENDERFALL_SAMPLE_WINCRON_SCENARIOS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a command button's click does besides clicking.
enum class ClickEffect {
  kNone,
  // Opens a modal question box, which the sample dismisses after a second.
  kAsk,
  // Destroy the button's own form, or the form with the next higher handle,
  // while the churn runs.
  kDestroyOwnForm,
  kDestroyNextForm,
};

struct ControlSpec {
  std::string label = {};  // logged after the form's label and a dot
  std::string window_class = {};
  std::string text = {};
  std::string container = {};  // label of an earlier control; empty: the form
  bool checked = false;        // check boxes only
  ClickEffect click = ClickEffect::kNone;  // command buttons only
  // Text boxes: the answer to WM_GETTEXTLENGTH, instead of the true length.
  std::optional<int64_t> length_answer = {};
};

// A top-level window.
struct WindowSpec {
  std::string label = {};  // names it in the log
  std::string window_class = {};
  std::string text = {};
  std::string owner = {};  // label of an earlier top-level window; empty: none
  bool visible = true;
  int closes_to_refuse = 0;
  // A close request is handled only after this long, while the window's
  // other messages are handled as usual.
  int close_delay_ms = 0;
  std::vector<ControlSpec> controls = {};
};

struct Scenario {
  // Owners and windows the tool must leave alone, created first; among them
  // "main", WinCron's hidden main window.
  std::vector<WindowSpec> others;
  // The target forms, created after the others.
  std::vector<WindowSpec> forms;
  // The forms from the top of the Z-order down, which is the order window
  // listings deliver them in, by the rank of their handles (1: the lowest).
  // Ranks, not labels: handles are reused, so creation order does not tell
  // handle order.
  std::vector<int> listing;
  // For this long after the first message from outside, forms (ChurnForm)
  // and decoys (ChurnDecoy) keep appearing and going away.
  int churn_ms = 0;
  // The app ends by itself after this long, should nothing close its forms.
  unsigned lifetime_ms = 60 * 1000;
  // Every text box raises an exception in its WM_CREATE once its base
  // procedure has run, as a 32-bit EDIT faults there under Wine's WoW64 mode,
  // which ends the call early: a 64-bit run meets such a call too.
  bool text_boxes_fault = false;
  // For a case that runs two copies side by side, on a desktop of its own:
  // when a file named "hang" appears in its working directory, the copy that
  // holds the desktop's form with the lowest handle, the one the tool works
  // first, takes no message for this long.
  int hang_ms = 0;
};

std::optional<Scenario> FindScenario(const std::string& name);

// The churn's forms and decoys, numbered from 1. Their owners are the churn
// scenario's others.
WindowSpec ChurnForm(int number);
WindowSpec ChurnDecoy(int number);

#endif  // QUENDERFALL_SAMPLE_WINCRON_SCENARIOS_H_
