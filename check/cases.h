// The end-to-end cases of quenderfall.exe against the sample WinCron: each
// case's scenario and arguments, and everything it expects. Where the cases
// run (the programs' bitness, Wine or Windows) comes in as a Setting; nothing
// here needs the window system.
#ifndef QUENDERFALL_CHECK_CASES_H_
#define QUENDERFALL_CHECK_CASES_H_

#include <string>
#include <vector>

struct Setting {
  int tool_bits = 64;
  int sample_bits = 64;
  bool under_wine = false;
};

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

struct Case {
  std::string name;
  std::string scenario;
  std::vector<std::string> args = {};
  std::vector<std::string> stdout_lines = {};  // without line ends
  std::vector<std::string> steps = {};         // see ExpectedLog
  int status = 0;
  Output output = Output::kPipe;
  Kind kind = Kind::kOneSample;
  // Why the case runs under Wine only; empty: it runs everywhere.
  std::string wine_only = {};
};

const std::vector<Case>& AllCases();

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

// What one scan sends to the form's controls, in the window system's child
// order: nested controls come right after their frame.
std::vector<std::string> FormScan(const std::string& scenario,
                                  const std::string& form,
                                  const Setting& setting);

// The message log that a one-sample case's steps produce, without the
// handles. "scan F..." is one scan that finds the forms F (no form, no
// message); "close F..." a close request to each of them. Both take the
// forms in ascending handle order, which handle_order lists.
std::vector<std::string> ExpectedLog(
    const Case& test_case, const std::vector<std::string>& handle_order,
    const Setting& setting);

// The note printed after the case's name where its expectation depends on
// the window system; empty where it does not.
std::string WindowSystemNote(const Case& test_case, const Setting& setting);

std::string CountLine(int forms);

#endif  // QUENDERFALL_CHECK_CASES_H_
