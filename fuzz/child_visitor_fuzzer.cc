// Fuzzes the child visitor: one WinCron form on the simulated desktop holds
// controls of arbitrary classes, captions and texts (bytes of code 0 and with
// the high bit included), nested at random, whose text boxes may answer the
// length query with any number. One Scan must send exactly the messages, and
// fill exactly the record, that a reference model written here predicts.
// Some inputs also let clicks destroy windows, where only the absence of
// crashes, leaks and sanitizer reports is checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/text.h"
#include "scanner/control_inspection.h"
#include "scanner/uTPellamo.h"
#include "winsys/simulated_desktop.h"

namespace {

using winsys::Handle;
using winsys::SimulatedDesktop;
using winsys::SimWindow;

// Enough for first and last values, nesting and destroyed ancestors; more
// only make each input slower.
constexpr int kMaxControls = 8;
constexpr size_t kMaxTextSize = 300;  // past the 254 characters a read keeps

std::string ControlClass(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return "ThunderRT6CommandButton";
    case 1:
      return "ThunderRT6CheckBox";
    case 2:
      return "ThunderRT6TextBox";
    case 3:
      return "ThunderRT6Frame";
    default:
      return input.ConsumeRandomLengthString(kMaxTextSize);
  }
}

// Mostly the truth or near it; now and then any number at all, which makes
// the read as long as the limit allows.
std::optional<intptr_t> TextLength(FuzzedDataProvider& input,
                                   const std::string& text) {
  int kind = input.ConsumeIntegralInRange(0, 15);
  if (kind < 4) return std::nullopt;
  if (kind < 15) {
    return static_cast<intptr_t>(text.size()) + input.ConsumeIntegral<int8_t>();
  }
  return input.ConsumeIntegral<intptr_t>();
}

// What the lister reads of a text or class: at most 254 characters, up to
// the first of code 0.
std::string_view AsListed(std::string_view text) {
  text = text.substr(0, 254);
  return text.substr(0, text.find('\0'));
}

// The messages one Scan sends to the form's controls and the record it
// fills, predicted control by control in listing order.
struct Prediction {
  std::vector<std::string> log;
  TWinCronWindowEntry record;
};

void PredictControl(const SimWindow& control, int read_limit,
                    Prediction& prediction) {
  std::string_view caption = AsListed(control.text);
  std::string_view window_class = AsListed(control.window_class);
  TWinCronWindowEntry& record = prediction.record;
  if (window_class == "ThunderRT6CommandButton") {
    prediction.log.push_back(control.label + " BM_CLICK");
    int32_t number = 0;
    if (runtime::TryStrToInt(caption, &number)) {
      record.PreviousButtonNumber = record.ButtonNumber;
      record.ButtonNumber = number;
    } else {
      record.ButtonCaption = caption;
    }
  } else if (window_class == "ThunderRT6CheckBox") {
    prediction.log.push_back(control.label + " BM_GETSTATE");
    bool checked = control.button_state == 1;
    if (EqualsIgnoringAsciiCase(caption, "/CONTINUEONERROR")) {
      record.ContinueOnError = checked;
    } else if (EqualsIgnoringAsciiCase(caption, "/LOG")) {
      record.Log = checked;
    } else if (EqualsIgnoringAsciiCase(caption, "/NOUPDATE")) {
      record.NoUpdate = checked;
    }
  } else if (window_class == "ThunderRT6TextBox") {
    intptr_t length = std::clamp<intptr_t>(
        control.text_length.value_or(control.text.size()), 0, read_limit);
    prediction.log.push_back(control.label + " WM_GETTEXTLENGTH");
    prediction.log.push_back(control.label + " WM_GETTEXT " +
                             std::to_string(length + 1));
    std::string text = control.text.substr(0, length);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    (record.FirstText.empty() ? record.FirstText : record.OtherText) = text;
  }
}

bool SameRecord(const TWinCronWindowEntry& a, const TWinCronWindowEntry& b) {
  return a.ButtonCaption == b.ButtonCaption &&
         a.ButtonNumber == b.ButtonNumber &&
         a.PreviousButtonNumber == b.PreviousButtonNumber &&
         a.ContinueOnError == b.ContinueOnError && a.Log == b.Log &&
         a.NoUpdate == b.NoUpdate && a.FirstText == b.FirstText &&
         a.OtherText == b.OtherText;
}

void ScanOneForm(FuzzedDataProvider& input, SimulatedDesktop& desktop) {
  Handle main = desktop.Add({.text = "WinCron", .window_class = "Main"});
  Handle form = desktop.Add(
      {.label = "form", .window_class = "ThunderRT6FormDC", .owner = main});

  bool clicks_destroy = input.ConsumeBool();
  // A read limit of the input's choice, up to past the longest text, keeps
  // hostile lengths cheap; the scanner's own limit has its unit tests.
  int read_limit = input.ConsumeIntegralInRange<int>(0, kMaxTextSize + 1);
  std::vector<Handle> windows = {form};
  int controls = input.ConsumeIntegralInRange(0, kMaxControls);
  for (int i = 0; i < controls; ++i) {
    SimWindow control;
    control.label = "c" + std::to_string(i);
    control.window_class = ControlClass(input);
    control.text = input.ConsumeRandomLengthString(kMaxTextSize);
    control.text_length = TextLength(input, control.text);
    control.button_state = input.ConsumeIntegral<int8_t>();
    control.parent =
        windows[input.ConsumeIntegralInRange<size_t>(0, windows.size() - 1)];
    if (clicks_destroy) {
      Handle victim =
          windows[input.ConsumeIntegralInRange<size_t>(0, windows.size() - 1)];
      control.on_click = [&desktop, victim] { desktop.Destroy(victim); };
    }
    windows.push_back(desktop.Add(std::move(control)));
  }

  Prediction prediction;
  prediction.log.reserve(2 + 2 * windows.size());
  prediction.log = {"EnumWindows", "EnumChildWindows form"};
  for (Handle control : desktop.Descendants(form)) {
    PredictControl(*desktop.Find(control), read_limit, prediction);
  }

  TPellamo scanner(0, read_limit);
  desktop.TakeLog();
  if (clicks_destroy) {
    scanner.CloseAll();
    return;
  }
  scanner.Scan();
  Check(scanner.Targets.size() == 1 && scanner.Targets[0]->Handle == form,
        "the form is the one target");
  Check(desktop.log() == prediction.log, "the messages sent");
  Check(SameRecord(*scanner.Targets[0], prediction.record), "the record");
}

}  // namespace

// Turns off libFuzzer's entropic schedule, which ranks inputs by the rare
// features they hit: over this target's corpus, some 3,700 features in 450
// inputs, the ranking took over half the time (4,200 inputs per second of
// processor time against 13,000 without). -entropic=1 turns it back on.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char no_entropic[] = "-entropic=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, no_entropic);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  SimulatedDesktop& desktop = SimulatedDesktop::Get();
  desktop.set_virtual_time(true);
  desktop.Reset();
  ScanOneForm(input, desktop);
  ReleaseDesktop(desktop);
  return 0;
}
