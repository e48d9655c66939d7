// The window trees the sample WinCron app builds, one per scenario name, and
// beside each form the messages the sample logs when quenderfall.exe scans
// and closes it: a literal table that the acceptance check holds the log
// against. Every member has an initializer, so that a scenario names only
// what matters. Nothing here needs the window system.
#ifndef QUENDERFALL_SAMPLE_WINCRON_SCENARIOS_H_
#define QUENDERFALL_SAMPLE_WINCRON_SCENARIOS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the sample logs: a message from outside, the second line of one it
// took a while over, or the question box a click opened.
enum class Message {
  kClick,
  kClickAnswered,
  kGetState,
  kGetTextLength,
  kGetText,
  kClose,
  kCloseAnswered,
  kQuestionShown,
  kQuestionDismissed,
};

// As the log names it: "BM_CLICK", "WM_CLOSE answered", "question shown".
const char* MessageName(Message message);

// Where a row is logged: everywhere, unless flags narrow it. Flags of one
// kind (the window system, the sample's bitness, the tool's) add up, and
// kinds narrow each other: kWine | k64BitSample is "under Wine, with a
// 64-bit sample".
enum Where : unsigned {
  kWine = 1u << 0,
  kWindows = 1u << 1,
  k64BitSample = 1u << 2,
  k32BitSample = 1u << 3,
  k64BitTool = 1u << 4,
  k32BitTool = 1u << 5,
};

// What the window system does that the acceptance check's expectations rest
// on, where Windows may differ from Wine; the check keeps the evidence for
// each, and rows narrowed by Where name theirs.
enum class Fact {
  kNone,
  // A WM_GETTEXTLENGTH sent to another process brings no WM_GETTEXT of the
  // window system's own: Wine reads the text to count its ANSI characters.
  kNoTextReadForLength,
  // A 32-bit window's answer reaches a 64-bit sender sign-extended, and a
  // 64-bit one reaches a 32-bit sender cut to 32 bits.
  kAnswerCrossesBitness,
  // A 64-bit window's answer reaches a 64-bit sender whole.
  kAnswerWhole64Bit,
  // A window's children are listed in creation order, a frame's own right
  // after it.
  kChildOrder,
  // GetWindowTextA on another process's window sends it no message.
  kWindowTextSendsNothing,
  // BM_CLICK clicks a button whose form is not the active window.
  kClickOnInactiveForm,
  // Windows raised with SetWindowPos(HWND_TOP) on a desktop without a
  // foreground window are listed in the order they were raised, last first.
  kRaisedToTop,
  // A thread that has taken no message for 5 s counts as not responding.
  kNotRespondingAfter5s,
  // A write to a pipe whose read end is closed fails with ERROR_NO_DATA.
  kPipeNobodyReads,
  // A write to a full non-blocking pipe writes nothing, rather than part.
  kNoPartialPipeWrite,
};

// One message of a form's table. `control` is the label after the form's
// and a dot; empty, the form itself. `size` is a WM_GETTEXT's buffer, in
// characters.
struct Row {
  std::string control;
  Message message;
  int size = 0;
  unsigned where = 0;
  Fact fact = Fact::kNone;
};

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
  // What a target form logs when the tool scans it: its buttons clicked and
  // its check boxes and text boxes read, in the window system's child order
  // (nested controls right after their frame); and when the tool asks it to
  // close.
  std::vector<Row> scan = {};
  std::vector<Row> close = {{"", Message::kClose}};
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
