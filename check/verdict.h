// What the check reads from the sample's log and the tool's output, and how
// it compares them with what a case expects. Nothing here needs the window
// system.
#ifndef QUENDERFALL_CHECK_VERDICT_H_
#define QUENDERFALL_CHECK_VERDICT_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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

// Fails, with both side by side, when they differ. Output bytes are shown
// quoted, with their line ends.
void CheckEqual(const std::string& what,
                const std::vector<std::string>& expected,
                const std::vector<std::string>& actual);
void CheckEqualBytes(const std::string& what, const std::string& expected,
                     const std::string& actual);

struct SplitLog {
  std::vector<std::string> lines;  // without their handle suffix
  std::vector<uint32_t> handles;
};
SplitLog SplitHandles(const std::vector<std::string>& log_lines);

// Every run of close requests goes out in ascending handle order.
void CheckCloseOrder(const SplitLog& log);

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

// The churn's checks. The tool ended with status 0 and wrote nothing but
// count lines; returns their number.
int CheckChurnOutput(int status, const std::string& stdout_bytes,
                     const std::string& stderr_bytes);
// No decoy received a message; every form left when the churn stopped got a
// close request after that; the tool met the churn (it clicked the buttons
// that destroy forms) and handle-table slots were reused. Returns what the
// case line reports: how many messages and reused slots.
std::string CheckChurnLog(const std::vector<std::string>& log);

#endif  // QUENDERFALL_CHECK_VERDICT_H_
