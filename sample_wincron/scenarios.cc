#include "sample_wincron/scenarios.h"

#include <cstdint>
#include <utility>

namespace {

using enum Message;

constexpr char kButton[] = "ThunderRT6CommandButton";
constexpr char kCheckBox[] = "ThunderRT6CheckBox";
constexpr char kTextBox[] = "ThunderRT6TextBox";
constexpr char kFrame[] = "ThunderRT6Frame";
constexpr char kLabel[] = "ThunderRT6Label";

// A command button in each decoy shows whether anything worked its controls.
std::vector<ControlSpec> DecoyControls() { return {{"ok", kButton, "OK"}}; }

// The hidden WinCron main window, which owns the forms.
WindowSpec WinCronMain() {
  return {.label = "main",
          .window_class = "ThunderRT6Main",
          .text = "WinCron",
          .visible = false};
}

// WinCron's main window, and every near miss of a target form.
std::vector<WindowSpec> WinCronMainAndDecoys() {
  return {
      WinCronMain(),
      {.label = "lower-main",
       .window_class = "ThunderRT6Main",
       .text = "wincron",
       .visible = false},
      {.label = "space-main",
       .window_class = "ThunderRT6Main",
       .text = "WinCron ",
       .visible = false},
      {.label = "pellamo-main",
       .window_class = "TApplication",
       .text = "Pellamo",
       .visible = false},
      {.label = "decoy-lower-owner",
       .window_class = "ThunderRT6FormDC",
       .text = "Jobs",
       .owner = "lower-main",
       .controls = DecoyControls()},
      {.label = "decoy-space-owner",
       .window_class = "ThunderRTForm",
       .text = "Jobs",
       .owner = "space-main",
       .controls = DecoyControls()},
      {.label = "decoy-unowned",
       .window_class = "ThunderRT6FormDC",
       .text = "WinCron",
       .controls = DecoyControls()},
      {.label = "decoy-dialog",
       .window_class = "ThunderRT6Dialog",
       .text = "Jobs",
       .owner = "main",
       .controls = DecoyControls()},
      {.label = "decoy-pellamo",
       .window_class = "TForm1",
       .text = "Pellamo Instance",
       .owner = "pellamo-main",
       .controls = DecoyControls()},
  };
}

// Listed in neither handle order nor its reverse; jobs nests controls in a
// frame, schedule refuses its first two close requests.
Scenario ThreeForms() {
  Scenario scenario;
  scenario.others = WinCronMainAndDecoys();
  scenario.forms = {
      {.label = "jobs",
       .window_class = "ThunderRT6FormDC",
       .text = "Jobs",
       .owner = "main",
       .controls =
           {
               {"run", kButton, "12"},
               {"caption", kLabel, "Next run"},
               {"frame", kFrame, "Options"},
               {"seven", kButton, " 7", "frame"},
               {"log", kCheckBox, "/log", "frame", true},
               {"noupdate", kCheckBox, "/NOUPDATE", "frame"},
               {"name", kTextBox, "one"},
               {"note", kTextBox, ""},
           },
       .scan =
           {
               // The buttons, the frame's after the form's own.
               {"run", kClick},
               {"seven", kClick},
               // The frame's check boxes.
               {"log", kGetState},
               {"noupdate", kGetState},
               // "one": its length, then a read of 3 + 1 characters; under
               // Wine, after Wine's own read of the same size.
               {"name", kGetTextLength},
               {"name", kGetText, 4, kWine, Fact::kNoTextReadForLength},
               {"name", kGetText, 4},
               // "": a read of 1 character.
               {"note", kGetTextLength},
               {"note", kGetText, 1, kWine, Fact::kNoTextReadForLength},
               {"note", kGetText, 1},
           }},
      {.label = "schedule",
       .window_class = "ThunderRTForm",
       .text = "Schedule",
       .owner = "main",
       .closes_to_refuse = 2,
       .controls = {{"ok", kButton, "OK"}, {"cancel", kButton, "Cancel"}},
       .scan = {{"ok", kClick}, {"cancel", kClick}}},
      {.label = "settings",
       .window_class = "ThunderRT6FormDC",
       .text = "Settings",
       .owner = "main",
       .controls = {{"path", kTextBox, "two"},
                    {"continue", kCheckBox, "/CONTINUEONERROR", "", true}},
       .scan =
           {
               // "two"
               {"path", kGetTextLength},
               {"path", kGetText, 4, kWine, Fact::kNoTextReadForLength},
               {"path", kGetText, 4},
               {"continue", kGetState},
           }},
  };
  scenario.listing = {2, 3, 1};
  return scenario;
}

Scenario DecoysOnly() {
  Scenario scenario;
  scenario.others = WinCronMainAndDecoys();
  return scenario;
}

// Forty-two forms listed in a scrambled order.
Scenario ManyForms() {
  constexpr int kForms = 42;
  Scenario scenario;
  scenario.others = {WinCronMain()};
  for (int i = 0; i < kForms; ++i) {
    scenario.forms.push_back(
        {.label = "form" + std::to_string(i + 1),
         .window_class = i % 2 == 0 ? "ThunderRT6FormDC" : "ThunderRTForm",
         .text = "Job " + std::to_string(i + 1),
         .owner = "main",
         .controls = {{"ok", kButton, "OK"}},
         .scan = {{"ok", kClick}}});
    // 5 and 42 share no factor, so this visits every form once.
    scenario.listing.push_back(i * 5 % kForms + 1);
  }
  return scenario;
}

// The desktop of the Windows benchmark (bench/scan_benchmark-win32.cc):
// 1,000 top-level windows, of which 50 are target forms of 8 controls,
// listed in a scrambled order among 949 application windows and dialogs.
Scenario Benchmark() {
  constexpr int kWindows = 1000;
  constexpr int kForms = 50;
  Scenario scenario;
  scenario.others = {WinCronMain()};
  for (int i = 1; i < kWindows - kForms; ++i) {
    std::string label = "app" + std::to_string(i);
    if (i % 4 == 0) {
      scenario.others.push_back({.label = label,
                                 .window_class = "BenchmarkDialog",
                                 .text = "Save As",
                                 .owner = "app" + std::to_string(i - 1),
                                 .visible = false});
    } else {
      scenario.others.push_back(
          {.label = label,
           .window_class = "BenchmarkEditor",
           .text = "Document " + std::to_string(i) + " - Editor",
           .visible = false});
    }
  }
  for (int i = 0; i < kForms; ++i) {
    scenario.forms.push_back(
        {.label = "job" + std::to_string(i + 1),
         .window_class = "ThunderRT6FormDC",
         .text = "Job " + std::to_string(i + 1),
         .owner = "main",
         .controls = {{"run", kButton, "Run now"},
                      {"number", kButton, "12"},
                      {"caption", kLabel, "Command line:"},
                      {"command", kTextBox, "C:\\Jobs\\nightly.cmd"},
                      {"when", kTextBox, "every day at 02:00"},
                      {"continue", kCheckBox, "/ContinueOnError"},
                      {"log", kCheckBox, "/Log", "", true},
                      {"noupdate", kCheckBox, "/NoUpdate"}}});
    // 7 and 50 share no factor, so this visits every form once.
    scenario.listing.push_back(i * 7 % kForms + 1);
  }
  // Long enough for the benchmark's pairs on a slow machine.
  scenario.lifetime_ms = 30 * 60 * 1000;
  return scenario;
}

// Two forms that each take two seconds over a close request, so that
// whichever has the lower handle is still busy when a tool that does not
// wait would ask the other.
Scenario SlowClose() {
  Scenario scenario;
  scenario.others = {WinCronMain()};
  for (const char* label : {"slow1", "slow2"}) {
    scenario.forms.push_back({.label = label,
                              .window_class = "ThunderRT6FormDC",
                              .text = "Export",
                              .owner = "main",
                              .close_delay_ms = 2000,
                              .controls = {{"ok", kButton, "OK"}},
                              .scan = {{"ok", kClick}},
                              .close = {{"", kClose}, {"", kCloseAnswered}}});
  }
  scenario.listing = {2, 1};
  return scenario;
}

// A click that asks a question in a modal box before the next button.
Scenario DialogClick() {
  Scenario scenario;
  scenario.others = {WinCronMain()};
  scenario.forms = {
      {.label = "ask",
       .window_class = "ThunderRTForm",
       .text = "Run now",
       .owner = "main",
       .controls = {{.label = "run",
                     .window_class = kButton,
                     .text = "Run",
                     .click = ClickEffect::kAsk},
                    {"after", kButton, "7"},
                    {"name", kTextBox, "nightly"}},
       .scan = {
           // The click's question box, shown and dismissed,
           // before the click is answered and the next one
           // sent.
           {"run", kClick},
           {"", kQuestionShown},
           {"", kQuestionDismissed},
           {"run", kClickAnswered},
           {"after", kClick},
           // "nightly"
           {"name", kGetTextLength},
           {"name", kGetText, 8, kWine, Fact::kNoTextReadForLength},
           {"name", kGetText, 8},
       }}};
  scenario.listing = {1};
  return scenario;
}

// A WinCron left running on the desktop the tests were started from, while
// the tests run on desktops of their own: any message its form receives came
// from a test that reached past its desktop. Hidden, so that it does not show
// on a developer's screen; it lives through a whole test run.
Scenario Bystander() {
  Scenario scenario;
  scenario.others = {WinCronMain()};
  scenario.forms = {{.label = "bystander",
                     .window_class = "ThunderRT6FormDC",
                     .text = "Jobs",
                     .owner = "main",
                     .visible = false,
                     .controls = {{"run", kButton, "Run now"},
                                  {"log", kCheckBox, "/Log", "", true},
                                  {"name", kTextBox, "nightly"}}}};
  scenario.listing = {1};
  scenario.lifetime_ms = 30 * 60 * 1000;
  return scenario;
}

// Text boxes that answer the length query with what no text box would:
// negative, past the tool's limit, and wider than 32 bits. Not 2^31 - 1:
// under Wine that answer leaves the tool waiting until the sample ends (see
// the README).
Scenario HostileLengths() {
  Scenario scenario;
  scenario.others = {WinCronMain()};
  std::vector<ControlSpec> boxes;
  for (auto [label, answer] :
       std::initializer_list<std::pair<const char*, int64_t>>{
           {"minus-one", -1},
           {"int-min", INT32_MIN},
           {"uint-max", UINT32_MAX},
           {"wide", (int64_t{1} << 32) + 3},
           {"wide-negative", -(int64_t{1} << 32) + 3},
           {"over-limit", (1 << 20) + 5}}) {
    boxes.push_back({.label = label,
                     .window_class = kTextBox,
                     .text = "nightly",
                     .length_answer = answer});
  }
  // Each box's length query and the tool's read of what it was told, which
  // the answer's way to the tool decides: a 32-bit window answers 32 bits,
  // which a 64-bit tool gets sign-extended, and a 32-bit tool gets a 64-bit
  // window's answer cut to 32 bits; a negative length reads as empty, and
  // the tool reads at most 1,048,576 characters. Under Wine, a length of 0
  // or more never reaches the tool as it was given: Wine reads the text
  // itself with a buffer of length + 1 characters, that size cut to 32 bits,
  // and hands on the length of what it got.
  std::vector<Row> scan = {
      {"minus-one", kGetTextLength},
      {"minus-one", kGetText, 1},
      {"int-min", kGetTextLength},
      {"int-min", kGetText, 1},
      // 2^32 - 1
      {"uint-max", kGetTextLength},
      {"uint-max", kGetText, 0, kWine | k64BitSample,
       Fact::kNoTextReadForLength},
      {"uint-max", kGetText, 1048577, kWindows | k64BitSample | k64BitTool,
       Fact::kAnswerWhole64Bit},
      {"uint-max", kGetText, 1, kWindows | k64BitSample | k32BitTool,
       Fact::kAnswerCrossesBitness},
      {"uint-max", kGetText, 1, kWine | k64BitSample,
       Fact::kNoTextReadForLength},
      {"uint-max", kGetText, 1, k32BitSample, Fact::kAnswerCrossesBitness},
      // 2^32 + 3, which is 3 in 32 bits
      {"wide", kGetTextLength},
      {"wide", kGetText, 4, kWine, Fact::kNoTextReadForLength},
      {"wide", kGetText, 1048577, kWindows | k64BitSample | k64BitTool,
       Fact::kAnswerWhole64Bit},
      {"wide", kGetText, 4, kWine, Fact::kNoTextReadForLength},
      {"wide", kGetText, 4, kWindows | k32BitSample,
       Fact::kAnswerCrossesBitness},
      {"wide", kGetText, 4, kWindows | k64BitSample | k32BitTool,
       Fact::kAnswerCrossesBitness},
      // -(2^32) + 3, which is 3 in 32 bits
      {"wide-negative", kGetTextLength},
      {"wide-negative", kGetText, 4, kWine | k32BitSample,
       Fact::kNoTextReadForLength},
      {"wide-negative", kGetText, 1, k64BitSample | k64BitTool,
       Fact::kAnswerWhole64Bit},
      {"wide-negative", kGetText, 4, k32BitSample, Fact::kAnswerCrossesBitness},
      {"wide-negative", kGetText, 4, k64BitSample | k32BitTool,
       Fact::kAnswerCrossesBitness},
      // 2^20 + 5, past the tool's limit; the text is "nightly"
      {"over-limit", kGetTextLength},
      {"over-limit", kGetText, 1048582, kWine, Fact::kNoTextReadForLength},
      {"over-limit", kGetText, 1048577, kWindows, Fact::kNoTextReadForLength},
      {"over-limit", kGetText, 8, kWine, Fact::kNoTextReadForLength},
  };
  scenario.forms = {{.label = "hostile",
                     .window_class = "ThunderRT6FormDC",
                     .text = "Jobs",
                     .owner = "main",
                     .controls = boxes,
                     .scan = scan}};
  scenario.listing = {1};
  return scenario;
}

// One copy of WinCron with a control of each kind, for a case that runs two
// side by side and hangs one of them.
Scenario TwoCopies() {
  Scenario scenario;
  scenario.others = {WinCronMain()};
  scenario.forms = {
      {.label = "jobs",
       .window_class = "ThunderRT6FormDC",
       .text = "Jobs",
       .owner = "main",
       .controls = {{"run", kButton, "12"},
                    {"log", kCheckBox, "/LOG", "", true},
                    {"name", kTextBox, "nightly"}},
       .scan = {
           {"run", kClick},
           {"log", kGetState},
           // "nightly"
           {"name", kGetTextLength},
           {"name", kGetText, 8, kWine, Fact::kNoTextReadForLength},
           {"name", kGetText, 8},
       }}};
  scenario.listing = {1};
  // Twice the 5 s after which Windows and Wine call a thread not
  // responding before the tool starts, and as long again for the other
  // copy to be worked and closed.
  scenario.hang_ms = 20000;
  return scenario;
}

// The fixed windows of the churn: WinCron's main window, the near-miss
// owners and their decoys; the churn's forms and decoys come and go.
Scenario Churn() {
  Scenario scenario;
  scenario.others = WinCronMainAndDecoys();
  scenario.churn_ms = 6000;
  return scenario;
}

}  // namespace

const char* MessageName(Message message) {
  switch (message) {
    case kClick:
      return "BM_CLICK";
    case kClickAnswered:
      return "BM_CLICK answered";
    case kGetState:
      return "BM_GETSTATE";
    case kGetTextLength:
      return "WM_GETTEXTLENGTH";
    case kGetText:
      return "WM_GETTEXT";
    case kClose:
      return "WM_CLOSE";
    case kCloseAnswered:
      return "WM_CLOSE answered";
    case kQuestionShown:
      return "question shown";
    case kQuestionDismissed:
      return "question dismissed";
  }
  return "";
}

WindowSpec ChurnForm(int number) {
  WindowSpec form = {
      .label = "form" + std::to_string(number),
      .window_class = number % 2 == 0 ? "ThunderRT6FormDC" : "ThunderRTForm",
      .text = "Job " + std::to_string(number),
      .owner = "main",
      .controls = {{"run", kButton, "12"}, {"name", kTextBox, "nightly"}}};
  // Every third form destroys itself on a click, every third another form.
  if (number % 3 == 1) {
    form.controls.push_back({.label = "destroy-own",
                             .window_class = kButton,
                             .text = "Quit",
                             .click = ClickEffect::kDestroyOwnForm});
  } else if (number % 3 == 2) {
    form.controls.push_back({.label = "destroy-next",
                             .window_class = kButton,
                             .text = "Next",
                             .click = ClickEffect::kDestroyNextForm});
  }
  return form;
}

WindowSpec ChurnDecoy(int number) {
  // Owned by "wincron", by "WinCron " and by nothing, in turn.
  static const char* const kOwners[] = {"lower-main", "space-main", ""};
  return {
      .label = "decoy" + std::to_string(number),
      .window_class = number % 2 == 0 ? "ThunderRT6FormDC" : "ThunderRTForm",
      .text = "Jobs",
      .owner = kOwners[number % 3],
      .controls = DecoyControls()};
}

std::optional<Scenario> FindScenario(const std::string& name) {
  if (name == "three-forms") return ThreeForms();
  if (name == "three-forms-faulting") {
    Scenario scenario = ThreeForms();
    scenario.text_boxes_fault = true;
    return scenario;
  }
  if (name == "decoys-only") return DecoysOnly();
  if (name == "many-forms") return ManyForms();
  if (name == "benchmark") return Benchmark();
  if (name == "slow-close") return SlowClose();
  if (name == "dialog-click") return DialogClick();
  if (name == "hostile-lengths") return HostileLengths();
  if (name == "churn") return Churn();
  if (name == "two-copies") return TwoCopies();
  if (name == "bystander") return Bystander();
  return std::nullopt;
}
