#include "check/cases.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

const std::vector<std::string> kUsage = {
    "Quenderfall v" QUENDERFALL_EXPECTED_VERSION
    " - a shutdown utility for your WinCron program.",
    "see https://pellamo.example/quenderfall",
    "Written by the Quenderfall developers; free to use and to share.",
    "",
    "syntax: Quenderfall.exe [/q]",
    "                         /q  Quiet",
};
constexpr char kOutputFailure[] =
    "quenderfall: cannot write to standard output";

// What every case that works forms rests on: the order of the clicks and
// reads, a log without caption reads, and clicks that reach forms that are
// not active.
const std::vector<Fact> kScanFacts = {Fact::kChildOrder,
                                      Fact::kWindowTextSendsNothing,
                                      Fact::kClickOnInactiveForm};
// ...and where there are several forms, that the sample can list them in an
// order of its choosing, so that the close order shows the tool's sort.
const std::vector<Fact> kFormsFacts = {
    Fact::kChildOrder, Fact::kWindowTextSendsNothing,
    Fact::kClickOnInactiveForm, Fact::kRaisedToTop};

const WindowSpec* FindForm(const Scenario& scenario, const std::string& form) {
  for (const WindowSpec& planned : scenario.forms) {
    if (planned.label == form) return &planned;
  }
  return nullptr;
}

// A scenario's forms and their rows, built once: FindScenario builds them
// afresh at each call.
const Scenario& ScenarioOf(const std::string& name) {
  static std::map<std::string, Scenario> kept;
  if (auto found = kept.find(name); found != kept.end()) return found->second;
  std::optional<Scenario> scenario = FindScenario(name);
  if (!scenario) throw std::out_of_range("no scenario " + name);
  return kept.emplace(name, std::move(*scenario)).first->second;
}

const WindowSpec& FormOf(const std::string& scenario, const std::string& form) {
  const WindowSpec* planned = FindForm(ScenarioOf(scenario), form);
  if (planned == nullptr) {
    throw std::out_of_range("no form " + form + " in scenario " + scenario);
  }
  return *planned;
}

std::string LogLine(const std::string& form, const Row& row) {
  std::string line = row.control.empty() ? form : form + "." + row.control;
  line += std::string(" ") + MessageName(row.message);
  if (row.message == Message::kGetText) line += " " + std::to_string(row.size);
  return line;
}

void AppendRows(const std::string& form, const std::vector<Row>& rows,
                const Setting& setting, std::vector<std::string>& lines) {
  for (const Row& row : rows) {
    if (Holds(row.where, setting)) lines.push_back(LogLine(form, row));
  }
}

// The rows of every form the case's steps name.
std::vector<const Row*> RowsOf(const Case& test_case) {
  std::set<std::string> forms;
  for (const Step& step : test_case.steps) {
    forms.insert(step.forms.begin(), step.forms.end());
  }
  if (test_case.kind == Kind::kTwoCopies) forms.insert("jobs");
  std::vector<const Row*> rows;
  for (const std::string& form : forms) {
    const WindowSpec& planned = FormOf(test_case.scenario, form);
    for (const std::vector<Row>* table : {&planned.scan, &planned.close}) {
      for (const Row& row : *table) rows.push_back(&row);
    }
  }
  return rows;
}

std::vector<std::string> Forms(const std::string& prefix, int count) {
  std::vector<std::string> forms;
  for (int i = 1; i <= count; ++i) forms.push_back(prefix + std::to_string(i));
  return forms;
}

std::vector<Case> MakeCases() {
  const std::vector<std::string> three_forms = {"jobs", "schedule", "settings"};
  // A whole run on three-forms: schedule refuses its first two close
  // requests, so it stays for two more passes. Each pass scans, scans again
  // and closes, and scans once more after the wait.
  const std::vector<Step> three_forms_run = {
      {Step::kScan, three_forms},   {Step::kScan, three_forms},
      {Step::kClose, three_forms},  {Step::kScan, {"schedule"}},
      {Step::kScan, {"schedule"}},  {Step::kScan, {"schedule"}},
      {Step::kClose, {"schedule"}}, {Step::kScan, {"schedule"}},
      {Step::kScan, {"schedule"}},  {Step::kScan, {"schedule"}},
      {Step::kClose, {"schedule"}}, {Step::kScan}};
  const std::vector<std::string> three_forms_output = {
      CountLine(3), CountLine(1), CountLine(1)};
  // A pass that finds the forms, closes them all and finds none after.
  auto one_pass = [](const std::vector<std::string>& forms) {
    return std::vector<Step>{{Step::kScan, forms},
                             {Step::kScan, forms},
                             {Step::kClose, forms},
                             {Step::kScan}};
  };
  const std::vector<Step> no_form = {
      {Step::kScan}, {Step::kScan}, {Step::kScan}};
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
       .steps = three_forms_run,
       .facts = kFormsFacts},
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
       .steps = three_forms_run,
       .facts = kFormsFacts},
      // Every text box faults in its WM_CREATE, as a 32-bit sample's do
      // under Wine's WoW64 mode: the sample still logs every message, and
      // the faults it names are allowed.
      {.name = "three forms, text boxes faulting",
       .scenario = "three-forms-faulting",
       .stdout_lines = three_forms_output,
       .steps = three_forms_run,
       .facts = kFormsFacts,
       .wine_only = "it imitates a fault of Wine's WoW64 mode, which Windows "
                    "reports instead of ignoring"},
      {.name = "forty-two forms",
       .scenario = "many-forms",
       .stdout_lines = {CountLine(42)},
       .steps = one_pass(Forms("form", 42)),
       .facts = kFormsFacts},
      // Each close request and click goes out only when the one before has
      // been answered, however long that takes.
      {.name = "slow close",
       .scenario = "slow-close",
       .stdout_lines = {CountLine(2)},
       .steps = one_pass({"slow1", "slow2"}),
       .facts = kFormsFacts},
      {.name = "dialog click",
       .scenario = "dialog-click",
       .stdout_lines = {CountLine(1)},
       .steps = one_pass({"ask"}),
       .facts = kScanFacts},
      {.name = "hostile lengths",
       .scenario = "hostile-lengths",
       .stdout_lines = {CountLine(1)},
       .steps = one_pass({"hostile"}),
       .facts = kScanFacts},
      {.name = "one copy hung",
       .scenario = "two-copies",
       .kind = Kind::kTwoCopies,
       .facts = {Fact::kChildOrder, Fact::kWindowTextSendsNothing,
                 Fact::kClickOnInactiveForm, Fact::kNotRespondingAfter5s}},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  // The first scan runs before the first line is written; then the run
  // ends, closing nothing.
  for (auto [name, output, fact] :
       {std::tuple{"full", Output::kFullDevice, Fact::kNone},
        std::tuple{"closed", Output::kClosed, Fact::kNone},
        std::tuple{"pipe nobody reads", Output::kBrokenPipe,
                   Fact::kPipeNobodyReads},
        std::tuple{"short write", Output::kShortWrite,
                   Fact::kNoPartialPipeWrite}}) {
    std::vector<Fact> facts = kFormsFacts;
    if (fact != Fact::kNone) facts.push_back(fact);
    cases.push_back(
        {.name = std::string("standard output ") + name,
         .scenario = "three-forms",
         .steps = {{Step::kScan, three_forms}},
         .status = 1,
         .output = output,
         .facts = facts,
         .wine_only = output == Output::kFullDevice ? no_full_device : ""});
  }
  // Likewise the usage text ends the run at its first line.
  cases.push_back({.name = "help, standard output pipe nobody reads",
                   .scenario = "three-forms",
                   .args = {"/?"},
                   .status = 1,
                   .output = Output::kBrokenPipe,
                   .facts = {Fact::kPipeNobodyReads}});
  cases.push_back({.name = "churn soak",
                   .scenario = "churn",
                   .kind = Kind::kChurn,
                   .facts = kScanFacts});
  return cases;
}

}  // namespace

bool Holds(unsigned where, const Setting& setting) {
  // Flags of one kind add up; a kind without flags holds everywhere.
  auto allows = [where](unsigned kind, unsigned mine) {
    return (where & kind) == 0 || (where & mine) != 0;
  };
  return allows(kWine | kWindows, setting.under_wine ? kWine : kWindows) &&
         allows(k64BitSample | k32BitSample,
                setting.sample_bits == 32 ? k32BitSample : k64BitSample) &&
         allows(k64BitTool | k32BitTool,
                setting.tool_bits == 32 ? k32BitTool : k64BitTool);
}

std::string CountLine(int forms) {
  return std::to_string(forms) + " WinCron(s) found - starting to kill";
}

const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

const Case* FindCase(const std::string& name) {
  for (const Case& test_case : AllCases()) {
    if (test_case.name == name) return &test_case;
  }
  return nullptr;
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
      [](const Step& step) { return step.verb == Step::kClose; });
}

std::vector<std::string> FormScan(const std::string& scenario,
                                  const std::string& form,
                                  const Setting& setting) {
  std::vector<std::string> lines;
  AppendRows(form, FormOf(scenario, form).scan, setting, lines);
  return lines;
}

std::vector<std::string> ExpectedLog(
    const Case& test_case, const std::vector<std::string>& handle_order,
    const Setting& setting) {
  auto rank = [&handle_order](const std::string& form) {
    return std::find(handle_order.begin(), handle_order.end(), form) -
           handle_order.begin();
  };
  std::vector<std::string> lines;
  for (const Step& step : test_case.steps) {
    std::vector<std::string> forms = step.forms;
    std::sort(forms.begin(), forms.end(),
              [&rank](const std::string& a, const std::string& b) {
                return rank(a) < rank(b);
              });
    for (const std::string& form : forms) {
      const WindowSpec& planned = FormOf(test_case.scenario, form);
      AppendRows(form, step.verb == Step::kScan ? planned.scan : planned.close,
                 setting, lines);
    }
  }
  return lines;
}

std::vector<Fact> FactsOf(const Case& test_case) {
  std::set<Fact> facts(test_case.facts.begin(), test_case.facts.end());
  for (const Row* row : RowsOf(test_case)) {
    if (row->fact != Fact::kNone) facts.insert(row->fact);
  }
  return {facts.begin(), facts.end()};
}

bool DiffersUnderWine(const Case& test_case, const Setting& setting) {
  Setting wine = setting;
  Setting windows = setting;
  wine.under_wine = true;
  windows.under_wine = false;
  for (const Row* row : RowsOf(test_case)) {
    if (Holds(row->where, wine) != Holds(row->where, windows)) return true;
  }
  return false;
}
