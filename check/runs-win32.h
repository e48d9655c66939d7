// The two programs of a case: the sample WinCron, from its start to its
// stop, and a run of quenderfall.exe through the launcher, on the case's
// desktop.
#ifndef QUENDERFALL_CHECK_RUNS_WIN32_H_
#define QUENDERFALL_CHECK_RUNS_WIN32_H_

#include <memory>
#include <string>
#include <vector>

#include "check/cases.h"
#include "check/processes-win32.h"
#include "check/verdict.h"

struct Programs {
  std::string tool;
  std::string sample;
  std::string launcher;
};

// The reasons the sample logs for ending.
inline constexpr char kLastFormClosed[] = "last form closed";

// One sample running a scenario in `folder`: its log is sample.log there,
// its own output (standard output and error) sample.out, which every
// failure shows. It makes its windows on a new desktop of the given name,
// and lives lifetime_s after its ready line unless its forms are all closed
// first. Stopped, if still running, when it goes.
//
// Wine tells of the faults it ignored on the Linux standard error that the
// check shares with its programs, not in the sample's output; under Wine,
// once the sample has been stopped (or goes), the sample's lines for the
// known fault are passed on to the check's standard error, beside Wine's
// lines, which the check's runner holds against them. That is before the
// case's result line, however the case ends.
class Sample {
 public:
  Sample(const std::string& exe, const std::string& scenario,
         const std::string& folder, const std::string& desktop, int lifetime_s);
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  ~Sample() { Stop(); }

  // The ready line; fails, and stops the sample, when it ends before
  // writing one or has written none after timeout_s. NotRun when it could
  // not make or move to its desktop.
  std::string WaitUntilReady(int timeout_s);
  // Fails when the sample has ended: what the case reads next would not be
  // what the tool did to it.
  void CheckRunning(const std::string& before_what) const;
  // Waits for the sample to end by itself, and checks why it did.
  void WaitForEnd(int timeout_s, const std::string& reason) const;
  bool Running() const { return process_->Running(); }
  // The log after the ready line, without the line saying why the sample
  // ended.
  std::vector<std::string> Messages() const;
  void Stop() const;
  // All of sample.out.
  std::string Output() const;
  const std::string& folder() const { return folder_; }
  Failure SampleFailure(const std::string& what) const;

 private:
  void Start();
  std::vector<std::string> LogLines() const;
  std::string EndReason() const;

  std::vector<std::string> command_;
  std::string scenario_;
  std::string folder_;
  std::unique_ptr<Process> process_;
  mutable bool faults_passed_on_ = false;
};

// quenderfall.exe with the case's arguments, started by the launcher on the
// desktop, its standard output and error read to their ends.
class ToolRun {
 public:
  ToolRun(const Programs& programs, const std::string& desktop,
          const Case& test_case, const std::string& folder);
  // Fails, with what the tool wrote and the sample's last messages, when the
  // tool has not ended within timeout_s; the tool is ended then. NotRun when
  // the launcher could not start the tool.
  ToolResult Finish(int timeout_s, const Sample& sample);
  void Kill() const { process_->Kill(); }

 private:
  PipeReader stdout_;
  PipeReader stderr_;
  std::unique_ptr<Process> process_;
};

// A whole run of the tool. Wine now and then ends a new process with status
// 1 before any of its code has run: the tool, which says on standard error
// why it fails, then wrote nothing and sent the sample nothing. Such a run
// is made once more, and said so.
ToolResult RunTool(const Programs& programs, const std::string& desktop,
                   const Case& test_case, const std::string& folder,
                   int timeout_s, const Sample& sample);

// Empty when this process may make a desktop and move a new thread of its
// own onto it, as every case does; else why not, with the system's message.
std::string DesktopDenied();

// Empty when the program, started in `folder` with arguments that do nothing
// on any desktop, ends with expected_status; else why not: "cannot start
// PATH: error N (...)" when it could not be started, or "NAME ARGS ended
// with status S, not E". A start that Wine lost (status 1, nothing printed)
// is made once more.
std::string CannotRun(const std::string& exe,
                      const std::vector<std::string>& args, int expected_status,
                      const std::string& folder);

#endif  // QUENDERFALL_CHECK_RUNS_WIN32_H_
