// What the check reads from the sample's log and the tool's output, and how
// it compares them with what a case expects. Nothing here needs the window
// system.
#ifndef QUENDERFALL_CHECK_VERDICT_H_
#define QUENDERFALL_CHECK_VERDICT_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/cases.h"

// A check failed. The first line of what() says what differed; the lines
// after it show how (a side-by-side table, a program's output).
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The environment stopped a case before the tool could be judged: a desktop
// denied, a program blocked or not startable, no 32-bit support. what()
// says which, with the system's own message text.
class NotRun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line of the check's output, written at once: a run that hangs or is
// killed still shows how far it got.
void Say(const std::string& line);
// The text's lines, each on a line of its own below the one before,
// indented.
std::string Indented(const std::string& text);

// Lines without their line ends; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);
// Lines with their line ends, as output is compared.
std::vector<std::string> SplitKeepingEnds(const std::string& text);

// What a case found wrong. Each problem's first line says what differed, the
// lines after it how (a side-by-side table, a program's output).
class Problems {
 public:
  void Add(const std::string& problem) { problems_.push_back(problem); }
  // A problem, with both side by side, when they differ. Output bytes are
  // shown quoted, with their line ends.
  void Equal(const std::string& what, const std::vector<std::string>& expected,
             const std::vector<std::string>& actual);
  void EqualBytes(const std::string& what, const std::string& expected,
                  const std::string& actual);
  // Fails when there is a problem: the first lines of all, then how each
  // differed, so that a case shows everything it found at once.
  void ThrowIfAny() const;

 private:
  std::vector<std::string> problems_;
};

struct SplitLog {
  std::vector<std::string> lines;  // without their handle suffix
  std::vector<uint32_t> handles;
};
SplitLog SplitHandles(const std::vector<std::string>& log_lines);

// Every run of close requests goes out in ascending handle order, by the
// handles the log shows rather than the order the ready line claims.
void CheckCloseOrder(const SplitLog& log, Problems& problems);

// The forms in ascending handle order, from the sample's ready line; checks
// that their listing order differs, as a listing in handle order would hide
// which one the tool follows.
std::vector<std::string> ParseReadyLine(const std::string& line);

// What a hung form may receive once it responds again: the rest of the scan
// that was under way (whose text read has the size 1 when the length query
// before it was skipped), up to three whole scans of the pass's three, and
// the close request.
std::vector<std::vector<std::string>> ResumedTails(
    const std::vector<std::string>& scan, const std::string& close);

// The sample's line for a 32-bit text box whose WM_CREATE Wine ended early,
// a defect of Wine's WoW64 mode (doc/notes/2026-12-wow64-edit-fault.md).
bool IsKnownFault(const std::string& line);

struct ToolResult {
  int status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// What a one-sample case left to judge: the sample's ready line, the
// messages it logged after it (Sample::Messages) and its own output, and
// the tool's run.
struct OneSampleRecord {
  std::string ready_line;
  std::vector<std::string> log;
  std::string sample_output;
  ToolResult tool;
};

// The hung copy's lines around the time it takes no message.
inline constexpr char kHangStarted[] = "jobs hang started";
inline constexpr char kHangOver[] = "jobs hang over";

// What the two copies of "one copy hung" logged and wrote, and the run.
struct TwoCopiesRecord {
  std::vector<std::string> healthy_log;
  std::vector<std::string> hung_log;
  std::string sample_output;  // both copies'
  ToolResult tool;
};

struct ChurnRecord {
  std::vector<std::string> log;
  std::string sample_output;
  ToolResult tool;
};

// Each fails with every problem it finds. A sample's output may hold only
// the known fault lines, and those only under Wine: on Windows the fault
// does not happen, so a line of it is the sample's own fault.
void JudgeOneSample(const Case& test_case, const Setting& setting,
                    const OneSampleRecord& record);
void JudgeTwoCopies(const Case& test_case, const Setting& setting,
                    const TwoCopiesRecord& record);
// Returns what the case line reports: passes, messages, reused slots.
std::string JudgeChurn(const Setting& setting, const ChurnRecord& record);

// The churn's checks. The tool ended with status 0 and wrote nothing but
// count lines; returns their number.
int CheckChurnOutput(const ToolResult& tool, Problems& problems);
// No decoy received a message; every form left when the churn stopped got a
// close request after that; the tool met the churn (it clicked the buttons
// that destroy forms) and handle-table slots were reused. Returns how many
// messages and reused slots.
std::string CheckChurnLog(const std::vector<std::string>& log);

// The outcome of every case: passed, failed (the tool did wrong), or not run
// (the environment stopped it).
struct Tally {
  int passed = 0;
  int failed = 0;
  int not_run = 0;
  // Cases not meant for the window system at hand (SKIP), which say so and
  // count toward no outcome.
  int skipped = 0;
};
// "N passed, M failed, K not run", and ", J skipped" when some were.
std::string SummaryLine(const Tally& tally);
// 0 when every case passed, 1 when one failed, 3 when none failed but one
// did not run, or none ran at all.
int ExitStatus(const Tally& tally);
inline constexpr int kNotRunStatus = 3;

// A case's line, "FAIL NAME: what", with the lines after what's first one
// below it, indented.
std::string ResultLine(const std::string& tag, const std::string& name,
                       const std::string& what);

#endif  // QUENDERFALL_CHECK_VERDICT_H_
