// A stand-in for WinCron that end-to-end tests run Quenderfall against.
//
//   sample_wincron.exe [--desktop=NAME] SCENARIO LOG_FILE [LIFETIME_SECONDS]
//
// With --desktop, it makes its windows on the desktop NAME, created when
// there is none of that name, instead of the one it was started on. Where it
// may not (as in an SSH or service session), it says so on standard error,
// with the system's message, and ends with status 3, which tells that case
// from a wrong command line (status 2):
//
//   cannot switch to desktop NAME: error 5 (Access is denied)
//
// Builds the windows of SCENARIO (see sample_scenarios.cc) and writes a ready
// line with its forms in ascending handle order and in listing order as the
// first line of LOG_FILE:
//
//   ready handles=jobs,schedule,settings listing=schedule,settings,jobs
//
// then one line for every message of interest that any of its windows
// receives from outside:
//
//   jobs.run BM_CLICK hwnd=0x1008a
//   jobs.name WM_GETTEXT 4 hwnd=0x10090
//
// A message that the window takes a while over (a slow close, a click that
// asks a question) gets a second line when it has been answered:
//
//   slow1 WM_CLOSE answered hwnd=0x10092
//
// and a click that asks a question logs, in between, the question box shown
// and dismissed:
//
//   ask question shown hwnd=0x100a4
//   ask question dismissed hwnd=0x1009a
//
// A scenario with churn has its first forms in place at the ready line and
// starts the churn with the first message from outside, so that the churn
// runs while the tool works, however late the tool arrives. It ends the churn
// with a line that names the forms left, in ascending handle order, and how
// often a new window got the slot of a destroyed one in the window system's
// handle table:
//
//   churn over forms=form31,form40,form38 reused=512
//
// In a scenario with a hang, the copy that holds the desktop's lowest form
// handle brackets the time it takes no message with two lines:
//
//   jobs hang started hwnd=0x100a2
//   jobs hang over hwnd=0x100a2
//
// On standard error it names every window whose WM_CREATE a fault ended early
// (Wine ignores the fault and ends the call; a 32-bit EDIT created with text
// faults there under Wine's WoW64 mode, and in scenario three-forms-faulting
// every text box does):
//
//   sample: WM_CREATE of jobs.name (ThunderRT6TextBox) ended early
//
// It ends when its last target form has been destroyed (after the churn, if
// any), or after a bounded lifetime from the ready line so that a forgotten
// instance cannot outlive a test run for long: the scenario's, or
// LIFETIME_SECONDS (a test gives one longer than all its time limits). The
// last line of the log says why it ended:
//
//   ended: last form closed
//   ended: lifetime over
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_wincron/scenarios.h"
#include "sample_wincron/win32.h"
#include "sample_wincron/window_classes-win32.h"
#include "sample_wincron/windows-win32.h"

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT_PTR kChurnTimer = 2;
constexpr UINT kChurnTickMs = 10;
// On a window the churn made: its time is up.
constexpr UINT_PTR kVanishTimer = 3;
// Looks for the file that starts a hang (Scenario::hang_ms).
constexpr UINT_PTR kHangTriggerTimer = 4;
constexpr UINT kHangTriggerPollMs = 50;
constexpr char kHangTrigger[] = "hang";
constexpr UINT kQuestionMs = 1000;
constexpr char kQuestionTitle[] = "WinCron question";

// While it runs, every tick adds a form and a decoy when there are fewer than
// these, and each of them goes away on its own after a random lifetime.
constexpr size_t kChurnForms = 8;
constexpr size_t kChurnDecoys = 8;
// The churn ends with at least this many forms for the tool to close.
constexpr size_t kFormsAfterChurn = 3;

struct ChurnState {
  // Starts with the first message from outside.
  int pending_ms = 0;
  bool running = false;
  ULONGLONG end_ms = 0;
  int forms_made = 0;
  int decoys_made = 0;
  std::mt19937 random;
};

FILE* g_log = nullptr;
HWND g_main = nullptr;
bool g_ready = false;
// How many calls of SampleWindowProc are in progress. Each call puts back
// the count it found instead of counting down, and every message loop starts
// from 0: Wine may end a window procedure's call early, at a fault it catches
// and ignores, and the count must not stay raised past that message.
int g_nesting = 0;
// Windows whose WM_CREATE is in progress, or was ended early by such a fault:
// a 32-bit EDIT created with text under Wine's WoW64 mode faults there
// (doc/notes/2026-12-wow64-edit-fault.md).
std::set<HWND> g_creating;
ChurnState g_churn;
bool g_text_boxes_fault = false;
int g_hang_ms = 0;
// Why the message loop ended, for the last line of the log.
const char* g_end_reason = "quit message from elsewhere";

void WriteLogLine(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

// Same names and arguments as the simulated desktop's log.
std::string LoggedName(UINT message, WPARAM wparam) {
  switch (message) {
    case BM_CLICK:
      return MessageName(Message::kClick);
    case BM_GETSTATE:
      return MessageName(Message::kGetState);
    case WM_GETTEXTLENGTH:
      return MessageName(Message::kGetTextLength);
    case WM_GETTEXT:
      return std::string(MessageName(Message::kGetText)) + " " +
             std::to_string(wparam);
    case WM_CLOSE:
      return MessageName(Message::kClose);
    default:
      return "";
  }
}

std::string HandleSuffix(HWND window) {
  char handle[16];
  std::snprintf(handle, sizeof(handle), "0x%x", HandleValue(window));
  return std::string(" hwnd=") + handle;
}

// Only messages that come from outside are logged. What the window system
// sends while a window handles one (Wine reads a caption with WM_GETTEXT
// when a click activates its form) arrives nested and is left out. Returns
// the line without its handle, or "" when nothing was logged.
std::string LogMessage(HWND window, UINT message, WPARAM wparam) {
  const SampleWindow* sample = FindSampleWindow(window);
  std::string name = LoggedName(message, wparam);
  if (!g_ready || g_nesting > 0 || sample == nullptr || name.empty()) {
    return "";
  }
  std::string line = sample->label + " " + name;
  WriteLogLine(line + HandleSuffix(window));
  return line;
}

bool AnswersLate(HWND window) {
  const SampleWindow* sample = FindSampleWindow(window);
  return sample != nullptr &&
         (sample->close_delay_ms > 0 || sample->click == ClickEffect::kAsk);
}

// Runs `wait`, a modal loop that handles what arrives meanwhile. Messages
// from outside are logged there as at the top level, so that the log shows
// any that a sender sent before the one in progress was answered.
template <typename Wait>
void HandleMessagesWhile(Wait wait) {
  int nesting = std::exchange(g_nesting, 0);
  wait();
  g_nesting = nesting;
}

// A program that waits, but keeps its windows answering.
void HandleMessagesFor(DWORD ms) {
  HandleMessagesWhile([ms] {
    ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now; (now = GetTickCount64()) < end;) {
      g_nesting = 0;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  });
}

// Logs the question box as shown, with the label of the form it asks for,
// when it is there to be seen.
void CALLBACK DismissQuestion(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND box = FindWindowA("#32770", kQuestionTitle);
  if (box == nullptr) return;
  const SampleWindow* form = FindSampleWindow(GetWindow(box, GW_OWNER));
  if (form != nullptr && IsWindowVisible(box)) {
    WriteLogLine(form->label + " " + MessageName(Message::kQuestionShown) +
                 HandleSuffix(box));
  }
  EndDialog(box, IDOK);
}

// A modal message box, as WinCron asks before it runs a job by hand. The
// log shows it shown and dismissed, so that a click that did not reach the
// button cannot pass for one that did.
void AskQuestion(HWND form) {
  std::string label = FindSampleWindow(form)->label;
  SetTimer(nullptr, 0, kQuestionMs, DismissQuestion);
  HandleMessagesWhile([form, &label] {
    // Only the dismissal answers IDOK.
    bool dismissed = MessageBoxA(form, "Run the job now?", kQuestionTitle,
                                 MB_OKCANCEL) == IDOK;
    WriteLogLine(label + " " +
                 (dismissed ? MessageName(Message::kQuestionDismissed)
                            : "question not shown") +
                 HandleSuffix(form));
  });
}

// The form after `form` in ascending handle order, wrapping around.
HWND NextForm(HWND form) {
  std::vector<HWND> forms = LiveTargets();
  auto found = std::find(forms.begin(), forms.end(), form);
  if (found == forms.end() || forms.size() < 2) return nullptr;
  return ++found == forms.end() ? forms.front() : *found;
}

// A button tells its form of a click before the click's send returns.
void OnButtonClicked(HWND button) {
  const SampleWindow* sample = FindSampleWindow(button);
  if (sample == nullptr) return;
  HWND form = GetAncestor(button, GA_ROOT);
  switch (sample->click) {
    case ClickEffect::kNone:
      break;
    case ClickEffect::kAsk:
      AskQuestion(form);
      break;
    case ClickEffect::kDestroyOwnForm:
      if (g_churn.running) DestroyWindow(form);
      break;
    case ClickEffect::kDestroyNextForm:
      if (g_churn.running) DestroyWindow(NextForm(form));
      break;
  }
}

LRESULT OnClose(HWND window) {
  SampleWindow* sample = FindSampleWindow(window);
  if (sample != nullptr && sample->closes_to_refuse > 0) {
    --sample->closes_to_refuse;
    return 0;
  }
  if (sample != nullptr && sample->close_delay_ms > 0) {
    HandleMessagesFor(sample->close_delay_ms);
  }
  DestroyWindow(window);
  return 0;
}

void EndWith(int status, const char* reason) {
  g_end_reason = reason;
  PostQuitMessage(status);
}

void OnDestroy(HWND window) {
  const SampleWindow* sample = FindSampleWindow(window);
  if (sample == nullptr) return;
  bool was_target = sample->is_target;
  ForgetSampleWindow(window);
  if (was_target && LiveTargets().empty() && !g_churn.running) {
    EndWith(0, "last form closed");
  }
}

void OnLifetimeOver() { EndWith(1, "lifetime over"); }

void StartChurn();

void OnChurnTick();

bool IsFormClass(HWND window) {
  char window_class[32] = "";
  GetClassNameA(window, window_class, sizeof(window_class));
  std::string_view name(window_class);
  return name == "ThunderRT6FormDC" || name == "ThunderRTForm";
}

// The desktop is the case's own, so its only forms are those of the copies.
BOOL CALLBACK KeepLowestForm(HWND window, LPARAM lparam) {
  auto* lowest = reinterpret_cast<HWND*>(lparam);
  if (IsFormClass(window) &&
      (*lowest == nullptr || HandleValue(window) < HandleValue(*lowest))) {
    *lowest = window;
  }
  return TRUE;
}

// Every copy removes the trigger; only the one the tool works first hangs,
// as a WinCron whose thread is stuck, taking no message until it wakes. The
// trigger goes only once the copy has logged what it does.
void OnHangTriggerTick() {
  if (GetFileAttributesA(kHangTrigger) == INVALID_FILE_ATTRIBUTES) return;
  KillTimer(g_main, kHangTriggerTimer);
  HWND lowest = nullptr;
  EnumWindows(KeepLowestForm, reinterpret_cast<LPARAM>(&lowest));
  const SampleWindow* form = FindSampleWindow(lowest);
  if (form != nullptr) {
    WriteLogLine(form->label + " hang started" + HandleSuffix(lowest));
  }
  DeleteFileA(kHangTrigger);
  if (form == nullptr) return;
  Sleep(g_hang_ms);
  WriteLogLine(form->label + " hang over" + HandleSuffix(lowest));
}

// Returns false for a timer of the window's base class.
bool OnTimer(HWND window, WPARAM timer) {
  if (window == g_main && timer == kLifetimeTimer) {
    OnLifetimeOver();
  } else if (window == g_main && timer == kChurnTimer) {
    OnChurnTick();
  } else if (window == g_main && timer == kHangTriggerTimer) {
    OnHangTriggerTick();
  } else if (timer == kVanishTimer) {
    KillTimer(window, kVanishTimer);
    if (g_churn.running) DestroyWindow(window);
  } else {
    return false;
  }
  return true;
}

bool IsTextBox(HWND window) {
  char window_class[64] = "";
  GetClassNameA(window, window_class, sizeof(window_class));
  return std::string_view(window_class) == "ThunderRT6TextBox";
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const SampleWindow* sample = FindSampleWindow(window);
  switch (message) {
    case WM_CLOSE:
      return OnClose(window);
    case WM_DESTROY:
      OnDestroy(window);
      break;
    case WM_TIMER:
      if (OnTimer(window, wparam)) return 0;
      break;
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        OnButtonClicked(reinterpret_cast<HWND>(lparam));
      }
      break;
    case WM_CREATE:
      if (g_text_boxes_fault && IsTextBox(window)) {
        CallWindowProcA(BaseWindowProc(window), window, message, wparam,
                        lparam);
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
      }
      break;
    case WM_GETTEXTLENGTH:
      if (sample != nullptr && sample->length_answer) {
        return static_cast<LRESULT>(*sample->length_answer);
      }
      break;
  }
  return CallWindowProcA(BaseWindowProc(window), window, message, wparam,
                         lparam);
}

LRESULT CALLBACK SampleWindowProc(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
  std::string logged = LogMessage(window, message, wparam);
  if (!logged.empty() && g_churn.pending_ms > 0) StartChurn();
  bool answers_late = !logged.empty() && AnswersLate(window);
  if (message == WM_CREATE) g_creating.insert(window);
  int nesting = g_nesting++;
  LRESULT result = HandleMessage(window, message, wparam, lparam);
  g_nesting = nesting;
  if (message == WM_CREATE) g_creating.erase(window);
  if (answers_late) WriteLogLine(logged + " answered" + HandleSuffix(window));
  return result;
}

// Says on standard error which windows had their WM_CREATE ended early by a
// fault that Wine ignored (whose "err:seh" lines come before), so that the
// tests can tell that known fault from any other.
HWND CreateWindowOfScenario(const WindowSpec& planned, bool is_target) {
  g_creating.clear();
  HWND window = CreateSampleWindow(planned, is_target, SampleWindowProc);
  for (HWND cut_short : g_creating) {
    const SampleWindow* sample = FindSampleWindow(cut_short);
    char window_class[64] = "";
    GetClassNameA(cut_short, window_class, sizeof(window_class));
    std::fprintf(stderr, "sample: WM_CREATE of %s (%s) ended early\n",
                 sample != nullptr ? sample->label.c_str() : "?", window_class);
  }
  g_creating.clear();
  return window;
}

// Raising the forms from the bottom of the wanted listing to its top leaves
// them in that order.
void ArrangeListing(const std::vector<int>& listing,
                    const std::vector<HWND>& forms) {
  std::vector<HWND> by_handle = SortedByHandle(forms);
  for (auto rank = listing.rbegin(); rank != listing.rend(); ++rank) {
    SetWindowPos(by_handle[*rank - 1], HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

BOOL CALLBACK AppendTarget(HWND window, LPARAM lparam) {
  const SampleWindow* sample = FindSampleWindow(window);
  if (sample != nullptr && sample->is_target) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(window);
  }
  return TRUE;
}

// What the window system lists and the handles it gave, so that the tests
// know the order of closing and can check that listing order differs.
void WriteReadyLine() {
  std::vector<HWND> listed;
  EnumWindows(AppendTarget, reinterpret_cast<LPARAM>(&listed));
  WriteLogLine("ready handles=" + JoinLabels(SortedByHandle(listed)) +
               " listing=" + JoinLabels(listed));
  g_ready = true;
}

// Returns the WinCron main window.
HWND BuildScenario(const Scenario& scenario) {
  HWND main = nullptr;
  for (const WindowSpec& planned : scenario.others) {
    HWND window = CreateWindowOfScenario(planned, false);
    if (planned.label == "main") main = window;
  }
  std::vector<HWND> forms;
  for (const WindowSpec& planned : scenario.forms) {
    forms.push_back(CreateWindowOfScenario(planned, true));
  }
  ArrangeListing(scenario.listing, forms);
  return main;
}

// The forms the tool finds first; they go away only through the tool.
void AddFirstChurnForms(int churn_ms) {
  while (LiveTargets().size() < kChurnForms) {
    CreateWindowOfScenario(ChurnForm(++g_churn.forms_made), true);
  }
  g_churn.pending_ms = churn_ms;
}

void StartChurn() {
  g_churn.running = true;
  g_churn.end_ms = GetTickCount64() + g_churn.pending_ms;
  g_churn.pending_ms = 0;
  SetTimer(g_main, kChurnTimer, kChurnTickMs, nullptr);
}

void AddChurnWindow(const WindowSpec& planned, bool is_target) {
  HWND window = CreateWindowOfScenario(planned, is_target);
  FindSampleWindow(window)->made_by_churn = true;
  std::uniform_int_distribution<UINT> lifetime_ms(20, 600);
  SetTimer(window, kVanishTimer, lifetime_ms(g_churn.random), nullptr);
}

size_t CountChurnDecoys() {
  return FindSampleWindows([](const SampleWindow& sample) {
           return sample.made_by_churn && !sample.is_target;
         })
      .size();
}

void StopChurn() {
  KillTimer(g_main, kChurnTimer);
  g_churn.running = false;
  while (LiveTargets().size() < kFormsAfterChurn) {
    CreateWindowOfScenario(ChurnForm(++g_churn.forms_made), true);
  }
  WriteLogLine("churn over forms=" + JoinLabels(LiveTargets()) +
               " reused=" + std::to_string(ReusedSlots()));
}

void OnChurnTick() {
  if (GetTickCount64() >= g_churn.end_ms) return StopChurn();
  if (LiveTargets().size() < kChurnForms) {
    AddChurnWindow(ChurnForm(++g_churn.forms_made), true);
  }
  if (CountChurnDecoys() < kChurnDecoys) {
    AddChurnWindow(ChurnDecoy(++g_churn.decoys_made), false);
  }
}

struct DesktopKeeper {
  HDESK desktop;
  HANDLE joined;
};

DWORD WINAPI KeepDesktop(LPVOID param) {
  auto* keeper = static_cast<DesktopKeeper*>(param);
  if (!SetThreadDesktop(keeper->desktop)) return 1;
  SetEvent(keeper->joined);
  Sleep(INFINITE);
  return 0;
}

// Wine takes a desktop's name away (no program can open it then) a second
// after a thread leaves it, when the threads left on it are as many as the
// running threads of the program that manages its desktop window. With only
// the sample's own thread besides, one of that program's threads ending may
// be enough: a test once found the desktop of a running sample gone. A
// second thread of the sample on the desktop, which only waits, keeps the
// count above that.
bool AddDesktopKeeper(HDESK desktop) {
  static DesktopKeeper keeper = {desktop,
                                 CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, KeepDesktop, &keeper, 0, nullptr);
  HANDLE ends[] = {keeper.joined, thread};
  return keeper.joined != nullptr && thread != nullptr &&
         WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// Before the first window: a thread with windows cannot change desktops.
bool MoveToDesktop(const char* name) {
  HDESK desktop =
      CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop != nullptr && SetThreadDesktop(desktop) &&
      AddDesktopKeeper(desktop)) {
    return true;
  }
  DWORD error = GetLastError();
  // The system's message as UTF-8, as the check reads it, on one line and
  // without its closing dot; the check's SystemError, for this program.
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text(WideCharToMultiByte(CP_UTF8, 0, message, length, nullptr, 0,
                                       nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, message, length, text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);
  LocalFree(message);
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; },
      ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  std::fprintf(stderr, "cannot switch to desktop %s: error %lu%s\n", name,
               error, text.empty() ? "" : (" (" + text + ")").c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kDesktopOption = "--desktop=";
  const char* desktop = nullptr;
  if (argc > 1 && std::string_view(argv[1]).starts_with(kDesktopOption)) {
    desktop = argv[1] + kDesktopOption.size();
    --argc;
    ++argv;
  }
  std::optional<Scenario> scenario;
  if (argc == 3 || argc == 4) scenario = FindScenario(argv[1]);
  if (!scenario) {
    std::fprintf(stderr,
                 "usage: sample_wincron.exe [--desktop=NAME] SCENARIO "
                 "LOG_FILE [LIFETIME_SECONDS]\n");
    return 2;
  }
  if (desktop != nullptr && !MoveToDesktop(desktop)) return 3;
  if (argc == 4) scenario->lifetime_ms = std::atoi(argv[3]) * 1000u;
  g_log = std::fopen(argv[2], "wb");
  if (g_log == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  g_text_boxes_fault = scenario->text_boxes_fault;
  g_main = BuildScenario(*scenario);
  if (scenario->churn_ms > 0) AddFirstChurnForms(scenario->churn_ms);
  SetTimer(g_main, kLifetimeTimer, scenario->lifetime_ms, nullptr);
  g_hang_ms = scenario->hang_ms;
  if (g_hang_ms > 0) {
    SetTimer(g_main, kHangTriggerTimer, kHangTriggerPollMs, nullptr);
  }
  WriteReadyLine();

  MSG message;
  for (;;) {
    g_nesting = 0;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Last, after any message handled before the loop ended.
  WriteLogLine(std::string("ended: ") + g_end_reason);
  std::fclose(g_log);
  return static_cast<int>(message.wParam);
}
