// The end-to-end cases of quenderfall.exe against the sample WinCron: each
// case's scenario and arguments, and everything it expects. Where the cases
// run (the programs' bitness, Wine or Windows) comes in as a Setting; nothing
// here needs the window system.
#ifndef QUENDERFALL_CHECK_CASES_H_
#define QUENDERFALL_CHECK_CASES_H_

#include <string>
#include <vector>

#include "sample_wincron/scenarios.h"

struct Setting {
  int tool_bits = 64;
  int sample_bits = 64;
  bool under_wine = false;
};

// Whether a row narrowed by `where` (sample_wincron/scenarios.h) is logged
// in this setting.
bool Holds(unsigned where, const Setting& setting);

// Where the tool's standard output goes: a pipe read to its end, or one that
// cannot be written (a full device, no handle, a pipe whose read end is
// closed, a non-blocking pipe with room for a few bytes only).
enum class Output { kPipe, kFullDevice, kClosed, kBrokenPipe, kShortWrite };

enum class Kind {
  kOneSample,
  // Two copies of the sample, one of them hung for a while.
  kTwoCopies,
  // Windows come and go while the tool runs.
  kChurn,
};

// One step of a run: a scan that finds the forms (each logs its scan rows),
// or a close request to each of them. Both take the forms in ascending
// handle order, which the sample's ready line tells.
struct Step {
  enum Verb { kScan, kClose } verb;
  std::vector<std::string> forms = {};
};

struct Case {
  std::string name;
  std::string scenario;
  std::vector<std::string> args = {};
  std::vector<std::string> stdout_lines = {};  // without line ends
  std::vector<Step> steps = {};
  int status = 0;
  Output output = Output::kPipe;
  Kind kind = Kind::kOneSample;
  // What the case's expectations rest on besides its rows' facts.
  std::vector<Fact> facts = {};
  // Why the case runs under Wine only; empty: it runs everywhere.
  std::string wine_only = {};
};

const std::vector<Case>& AllCases();
// Null when there is no case of that name.
const Case* FindCase(const std::string& name);

// Time limits, in seconds: for the sample's ready line, for the tool's run,
// and for the sample to end once its forms are closed. The sample lives
// longer than all of them together, so that it is still there when the case
// reads its log, however slow the machine.
struct TimeLimits {
  int ready_s;
  int tool_s;
  int end_s;
  int SampleLifetime() const { return ready_s + tool_s + end_s; }
};
TimeLimits LimitsOf(const Case& test_case);

// The standard output and standard error a one-sample case expects.
std::string ExpectedStdout(const Case& test_case);
std::string ExpectedStderr(const Case& test_case);
// Whether the case ends with every form closed, and the sample with it.
bool ClosesForms(const Case& test_case);

// The log lines, without handles, of one scan of the scenario's form.
std::vector<std::string> FormScan(const std::string& scenario,
                                  const std::string& form,
                                  const Setting& setting);

// The message log, without handles, that a one-sample case's steps produce
// with the forms in the given ascending handle order.
std::vector<std::string> ExpectedLog(
    const Case& test_case, const std::vector<std::string>& handle_order,
    const Setting& setting);

// Every fact the case's expectations rest on, in the order of Fact.
std::vector<Fact> FactsOf(const Case& test_case);
// Whether a row of the case holds only under Wine or only on Windows.
bool DiffersUnderWine(const Case& test_case, const Setting& setting);

std::string CountLine(int forms);

#endif  // QUENDERFALL_CHECK_CASES_H_
