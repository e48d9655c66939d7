#include "check/cases.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace {

const std::vector<std::string> kUsage = {
    "Quenderfall v1.03 - a shutdown utility for your WinCron program.",
    "see https://pellamo.example/quenderfall",
    "Written by the Quenderfall developers; free to use and to share.",
    "",
    "syntax: Quenderfall.exe [/q]",
    "                         /q  Quiet",
};
constexpr char kOutputFailure[] =
    "quenderfall: cannot write to standard output";

// A text box of hostile-lengths and the size of the tool's read of it:
// where Windows hands the answer on as the window procedure gave it, and
// under Wine, Wine's own read and then the tool's.
struct HostileRead {
  const char* box;
  int size;
  std::vector<int> wine_sizes;
};

// From a 64-bit sample to a 64-bit tool: the tool reads a negative length
// as empty and cuts one past its limit of 1,048,576 characters. Under Wine
// negative answers reach the tool whole, all 64 bits, but a length n of 0 or
// more never does: Wine reads the text itself with a buffer of n + 1
// characters, that size cut to 32 bits, and hands the tool the length of
// what it got. 2^32 - 1 so becomes the length 0, 2^32 + 3 the length 3, and
// a length past the tool's limit the true one, 7.
const std::vector<HostileRead> kHostileReads = {
    {"minus-one", 1, {1}},         {"int-min", 1, {1}},
    {"uint-max", 1048577, {0, 1}}, {"wide", 1048577, {4, 4}},
    {"wide-negative", 1, {1}},     {"over-limit", 1048577, {1048582, 8}},
};
// A 32-bit window procedure answers 32 bits, which a 64-bit caller gets
// sign-extended: 2^32 - 1 arrives as -1, read as empty; 2^32 + 3 and
// -(2^32) + 3 arrive as 3, read with 4 characters (under Wine after Wine's
// own read of that size).
const std::map<std::string_view, HostileRead> kHostileReads32 = {
    {"uint-max", {"uint-max", 1, {1}}},
    {"wide", {"wide", 4, {4, 4}}},
    {"wide-negative", {"wide-negative", 4, {4, 4}}},
};
// A 64-bit window procedure's answer reaches a 32-bit caller cut to its low
// 32 bits: 2^32 - 1 arrives as -1, read as empty; 2^32 + 3 and -(2^32) + 3
// arrive as 3, read with 4 characters. Under Wine the cut comes after Wine's
// own read, which sees the whole answer, as for a 64-bit caller: 2^32 - 1
// and 2^32 + 3 are read by Wine and handed on as 0 and 3, as to a 64-bit
// tool; -(2^32) + 3 is negative, handed on unread, and cut to 3.
const std::map<std::string_view, HostileRead> kHostileReads32BitTool = {
    {"uint-max", {"uint-max", 1, {0, 1}}},
    {"wide", {"wide", 4, {4, 4}}},
    {"wide-negative", {"wide-negative", 4, {4}}},
};

std::vector<std::string> HostileLengthReads(const Setting& setting) {
  std::vector<std::string> lines;
  for (const HostileRead& planned : kHostileReads) {
    HostileRead read = planned;
    const auto& overrides = setting.sample_bits == 32 ? kHostileReads32
                            : setting.tool_bits == 32
                                ? kHostileReads32BitTool
                                : decltype(kHostileReads32){};
    if (auto found = overrides.find(read.box); found != overrides.end()) {
      read = found->second;
    }
    std::string box = std::string("hostile.") + read.box;
    lines.push_back(box + " WM_GETTEXTLENGTH");
    for (int size :
         setting.under_wine ? read.wine_sizes : std::vector<int>{read.size}) {
      lines.push_back(box + " WM_GETTEXT " + std::to_string(size));
    }
  }
  return lines;
}

using FormScans = std::map<std::string, std::vector<std::string>>;

FormScans ManyFormScans() {
  FormScans scans;
  for (int i = 1; i <= 42; ++i) {
    std::string form = "form" + std::to_string(i);
    scans[form] = {form + ".ok BM_CLICK"};
  }
  return scans;
}

const std::map<std::string, FormScans>& AllFormScans() {
  static const std::map<std::string, FormScans> scans = {
      {"decoys-only", {}},
      {"three-forms",
       {{"jobs",
         {"jobs.run BM_CLICK", "jobs.seven BM_CLICK", "jobs.log BM_GETSTATE",
          "jobs.noupdate BM_GETSTATE", "jobs.name WM_GETTEXTLENGTH",
          "jobs.name WM_GETTEXT 4", "jobs.note WM_GETTEXTLENGTH",
          "jobs.note WM_GETTEXT 1"}},
        {"schedule", {"schedule.ok BM_CLICK", "schedule.cancel BM_CLICK"}},
        {"settings",
         {"settings.path WM_GETTEXTLENGTH", "settings.path WM_GETTEXT 4",
          "settings.continue BM_GETSTATE"}}}},
      {"many-forms", ManyFormScans()},
      {"slow-close",
       {{"slow1", {"slow1.ok BM_CLICK"}}, {"slow2", {"slow2.ok BM_CLICK"}}}},
      {"two-copies",
       {{"jobs",
         {"jobs.run BM_CLICK", "jobs.log BM_GETSTATE",
          "jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 8"}}}},
      {"dialog-click",
       {{"ask",
         {"ask.run BM_CLICK", "ask.after BM_CLICK", "ask.name WM_GETTEXTLENGTH",
          "ask.name WM_GETTEXT 8"}}}},
  };
  return scans;
}

// A scenario's forms get what those of the scenario it varies get.
std::string BaseScenario(const std::string& scenario) {
  constexpr std::string_view kFaulting = "-faulting";
  return scenario.ends_with(kFaulting)
             ? scenario.substr(0, scenario.size() - kFaulting.size())
             : scenario;
}

// Wine's SendMessageA answers a WM_GETTEXTLENGTH sent to another process by
// reading the text with a WM_GETTEXT of its own, to count the ANSI
// characters; Windows does not. That read has the same size as the tool's
// own WM_GETTEXT that follows.
std::vector<std::string> AddWineLengthReads(
    const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (size_t i = 0; i < lines.size(); ++i) {
    result.push_back(lines[i]);
    if (lines[i].ends_with(" WM_GETTEXTLENGTH") && i + 1 < lines.size()) {
      result.push_back(lines[i + 1]);
    }
  }
  return result;
}

// Messages that the sample's windows take a while over, which it logs a
// second time, with " answered", when the window has answered: a close that
// takes two seconds, a click that asks a question in a modal box for one.
// Whatever the tool sends meanwhile would come between the two lines.
bool AnswersLate(std::string_view line) {
  return line == "slow1 WM_CLOSE" || line == "slow2 WM_CLOSE" ||
         line == "ask.run BM_CLICK";
}

// What the sample logs while it answers one of them: the click's question
// box, shown and dismissed.
std::vector<std::string> WhileAnswering(std::string_view line) {
  if (line == "ask.run BM_CLICK") {
    return {"ask question shown", "ask question dismissed"};
  }
  return {};
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string> Repeated(const std::string& step, int times) {
  return std::vector<std::string>(times, step);
}

std::vector<Case> MakeCases() {
  const std::string three_forms = "jobs schedule settings";
  // A whole run on three-forms: schedule refuses its first two close
  // requests, so it stays for two more passes. Each pass scans, scans again
  // and closes, and scans once more after the wait.
  const std::vector<std::string> three_forms_run = {
      "scan " + three_forms, "scan " + three_forms, "close " + three_forms,
      "scan schedule",       "scan schedule",       "scan schedule",
      "close schedule",      "scan schedule",       "scan schedule",
      "scan schedule",       "close schedule",      "scan"};
  const std::vector<std::string> three_forms_output = {
      CountLine(3), CountLine(1), CountLine(1)};
  std::string many_forms;
  for (int i = 1; i <= 42; ++i) {
    many_forms += (i > 1 ? " form" : "form") + std::to_string(i);
  }
  const std::vector<std::string> no_form = Repeated("scan", 3);
  const std::string no_full_device =
      "Windows has no full device; Wine maps Z:\\dev\\full to Linux's";

  std::vector<Case> cases;
  for (const char* help :
       {"?", "h", "help", "HELP", "/?", "-?", "--help", "--HELP"}) {
    cases.push_back({.name = std::string("help ") + help,
                     .scenario = "three-forms",
                     .args = {help},
                     .stdout_lines = kUsage});
  }
  std::vector<Case> more = {
      {.name = "no form",
       .scenario = "decoys-only",
       .stdout_lines = {CountLine(0)},
       .steps = no_form},
      {.name = "quiet",
       .scenario = "three-forms",
       .args = {"/q"},
       .steps = three_forms_run},
      {.name = "quiet upper case",
       .scenario = "decoys-only",
       .args = {"/Q"},
       .steps = no_form},
      {.name = "other switch",
       .scenario = "decoys-only",
       .args = {"/x"},
       .stdout_lines = {CountLine(0)},
       .steps = no_form},
      {.name = "two arguments",
       .scenario = "decoys-only",
       .args = {"/q", "x"},
       .stdout_lines = {CountLine(0)},
       .steps = no_form},
      {.name = "help and more",
       .scenario = "decoys-only",
       .args = {"?", "x"},
       .stdout_lines = {CountLine(0)},
       .steps = no_form},
      {.name = "three forms",
       .scenario = "three-forms",
       .stdout_lines = three_forms_output,
       .steps = three_forms_run},
      // Every text box faults in its WM_CREATE, as a 32-bit sample's do
      // under Wine's WoW64 mode: the sample still logs every message, and
      // the faults it names are allowed.
      {.name = "three forms, text boxes faulting",
       .scenario = "three-forms-faulting",
       .stdout_lines = three_forms_output,
       .steps = three_forms_run,
       .wine_only = "it imitates a fault of Wine's WoW64 mode, which Windows "
                    "reports instead of ignoring"},
      {.name = "forty-two forms",
       .scenario = "many-forms",
       .stdout_lines = {CountLine(42)},
       .steps = {"scan " + many_forms, "scan " + many_forms,
                 "close " + many_forms, "scan"}},
      // Each close request and click goes out only when the one before has
      // been answered, however long that takes.
      {.name = "slow close",
       .scenario = "slow-close",
       .stdout_lines = {CountLine(2)},
       .steps = {"scan slow1 slow2", "scan slow1 slow2", "close slow1 slow2",
                 "scan"}},
      {.name = "dialog click",
       .scenario = "dialog-click",
       .stdout_lines = {CountLine(1)},
       .steps = {"scan ask", "scan ask", "close ask", "scan"}},
      {.name = "hostile lengths",
       .scenario = "hostile-lengths",
       .stdout_lines = {CountLine(1)},
       .steps = {"scan hostile", "scan hostile", "close hostile", "scan"}},
      {.name = "one copy hung",
       .scenario = "two-copies",
       .kind = Kind::kTwoCopies},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  // The first scan runs before the first line is written; then the run
  // ends, closing nothing.
  for (auto [name, output] :
       {std::pair{"full", Output::kFullDevice},
        std::pair{"closed", Output::kClosed},
        std::pair{"pipe nobody reads", Output::kBrokenPipe},
        std::pair{"short write", Output::kShortWrite}}) {
    cases.push_back(
        {.name = std::string("standard output ") + name,
         .scenario = "three-forms",
         .steps = {"scan " + three_forms},
         .status = 1,
         .output = output,
         .wine_only = output == Output::kFullDevice ? no_full_device : ""});
  }
  // Likewise the usage text ends the run at its first line.
  cases.push_back({.name = "help, standard output pipe nobody reads",
                   .scenario = "three-forms",
                   .args = {"/?"},
                   .status = 1,
                   .output = Output::kBrokenPipe});
  cases.push_back(
      {.name = "churn soak", .scenario = "churn", .kind = Kind::kChurn});
  return cases;
}

}  // namespace

std::string CountLine(int forms) {
  return std::to_string(forms) + " WinCron(s) found - starting to kill";
}

const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

TimeLimits LimitsOf(const Case& test_case) {
  // The churn's six seconds and the passes after it take far less than a
  // case's usual limits; a slow step fails the case rather than the run.
  if (test_case.kind == Kind::kChurn) return {40, 40, 20};
  return {120, 300, 30};
}

std::string ExpectedStdout(const Case& test_case) {
  std::string bytes;
  for (const std::string& line : test_case.stdout_lines) bytes += line + "\r\n";
  return bytes;
}

std::string ExpectedStderr(const Case& test_case) {
  return test_case.status != 0 ? std::string(kOutputFailure) + "\r\n" : "";
}

bool ClosesForms(const Case& test_case) {
  return std::any_of(
      test_case.steps.begin(), test_case.steps.end(),
      [](const std::string& step) { return step.starts_with("close"); });
}

std::vector<std::string> FormScan(const std::string& scenario,
                                  const std::string& form,
                                  const Setting& setting) {
  // Under Wine AddWineLengthReads does not tell the whole story.
  if (scenario == "hostile-lengths") return HostileLengthReads(setting);
  const std::vector<std::string>& lines =
      AllFormScans().at(BaseScenario(scenario)).at(form);
  return setting.under_wine ? AddWineLengthReads(lines) : lines;
}

std::vector<std::string> ExpectedLog(
    const Case& test_case, const std::vector<std::string>& handle_order,
    const Setting& setting) {
  auto rank = [&handle_order](const std::string& form) {
    return std::find(handle_order.begin(), handle_order.end(), form) -
           handle_order.begin();
  };
  std::vector<std::string> lines;
  for (const std::string& step : test_case.steps) {
    std::vector<std::string> forms = Words(step);
    std::string verb = forms.front();
    forms.erase(forms.begin());
    std::sort(forms.begin(), forms.end(),
              [&rank](const std::string& a, const std::string& b) {
                return rank(a) < rank(b);
              });
    for (const std::string& form : forms) {
      std::vector<std::string> sent =
          verb == "scan" ? FormScan(test_case.scenario, form, setting)
                         : std::vector<std::string>{form + " WM_CLOSE"};
      for (const std::string& line : sent) {
        lines.push_back(line);
        for (std::string& meanwhile : WhileAnswering(line)) {
          lines.push_back(std::move(meanwhile));
        }
        if (AnswersLate(line)) lines.push_back(line + " answered");
      }
    }
  }
  return lines;
}

std::string WindowSystemNote(const Case& test_case, const Setting& setting) {
  Setting wine = setting;
  Setting windows = setting;
  wine.under_wine = true;
  windows.under_wine = false;
  bool differs = false;
  if (test_case.kind == Kind::kTwoCopies) {
    differs = FormScan(test_case.scenario, "jobs", wine) !=
              FormScan(test_case.scenario, "jobs", windows);
  } else if (test_case.kind == Kind::kOneSample) {
    // Every form of the scenario, in some order: only the reads matter.
    std::vector<std::string> forms = {"hostile"};
    if (test_case.scenario != "hostile-lengths") {
      forms.clear();
      for (const auto& [form, lines] :
           AllFormScans().at(BaseScenario(test_case.scenario))) {
        forms.push_back(form);
      }
    }
    differs = ExpectedLog(test_case, forms, wine) !=
              ExpectedLog(test_case, forms, windows);
  }
  if (!differs) return "";
  if (!setting.under_wine) {
    return "[on Windows: without Wine's own text reads; not yet run there]";
  }
  if (test_case.scenario == "hostile-lengths") {
    return "[under Wine: Wine's own text read after each length query, and "
           "the lengths as Wine hands them on]";
  }
  return "[under Wine: Wine's own text read after each length query]";
}
