#include "check/runs-win32.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "check/verdict.h"

namespace {

constexpr char kEnded[] = "ended: ";
constexpr DWORD kPollMs = 50;

// The one fault allowed: the sample's own line for a 32-bit text box (an
// EDIT) whose WM_CREATE Wine ended early, a defect of Wine's WoW64 mode
// (doc/notes/2026-12-wow64-edit-fault.md).
const std::regex kKnownFault(
    "^sample: WM_CREATE of \\S+ \\(ThunderRT6TextBox\\) ended early$");

const char* StdoutOption(Output output) {
  switch (output) {
    case Output::kClosed:
      return "--stdout=closed";
    case Output::kBrokenPipe:
      return "--stdout=broken-pipe";
    case Output::kShortWrite:
      return "--stdout=short-write";
    case Output::kPipe:
    case Output::kFullDevice:
      break;
  }
  return nullptr;
}

}  // namespace

Sample::Sample(const std::string& exe, const std::string& scenario,
               const std::string& folder, const std::string& desktop,
               int lifetime_s)
    : command_{exe, "--desktop=" + desktop, scenario, "sample.log",
               std::to_string(lifetime_s)},
      scenario_(scenario),
      folder_(folder) {
  DeleteFileA((folder_ + "\\sample.log").c_str());
  Start();
}

void Sample::Start() {
  // A file, not a pipe: nobody has to read it while the sample runs.
  Handle output = OpenForWriting(folder_ + "\\sample.out", CREATE_ALWAYS);
  Handle input = OpenNul();
  process_ = std::make_unique<Process>(
      command_, folder_, StdHandles{input.get(), output.get(), output.get()});
}

std::string Sample::WaitUntilReady(int timeout_s) {
  ULONGLONG deadline = GetTickCount64() + timeout_s * 1000ULL;
  bool restarted = false;
  while (GetTickCount64() < deadline) {
    std::string text = ReadWholeFile(folder_ + "\\sample.log");
    // Whole lines only: the sample may be writing this one.
    if (text.starts_with("ready") && text.find('\n') != std::string::npos) {
      return text.substr(0, text.find('\n'));
    }
    if (!process_->Running()) {
      // Its own code opens its log first or says why it cannot.
      bool never_ran = !Exists(folder_ + "\\sample.log") &&
                       ReadWholeFile(folder_ + "\\sample.out").empty();
      if (restarted || !never_ran) {
        throw SampleFailure("ended with status " +
                            std::to_string(process_->Status()) +
                            " before it was ready");
      }
      // Wine now and then ends a new process before any of its code has
      // run, with no word: started once more, and said so.
      Say("sample_wincron.exe (" + scenario_ +
          ") ended before it ran; started again");
      restarted = true;
      Start();
    }
    Sleep(kPollMs);
  }
  Stop();
  throw SampleFailure("not ready after " + std::to_string(timeout_s) + " s");
}

void Sample::CheckRunning(const std::string& before_what) const {
  if (!Running()) {
    std::string reason = EndReason();
    throw SampleFailure("ended before " + before_what + " (" +
                        (reason.empty() ? "no reason logged" : reason) + ")");
  }
}

void Sample::WaitForEnd(int timeout_s, const std::string& reason) const {
  if (!process_->WaitFor(timeout_s * 1000)) {
    throw SampleFailure("still running " + std::to_string(timeout_s) +
                        " s after it should have ended (" + reason + ")");
  }
  if (EndReason() != reason) {
    throw SampleFailure("ended with '" + EndReason() + "', not '" + reason +
                        "'");
  }
}

std::vector<std::string> Sample::LogLines() const {
  return SplitLines(ReadWholeFile(folder_ + "\\sample.log"));
}

std::string Sample::EndReason() const {
  std::vector<std::string> lines = LogLines();
  if (!lines.empty() && lines.back().starts_with(kEnded)) {
    return lines.back().substr(sizeof kEnded - 1);
  }
  return "";
}

std::vector<std::string> Sample::Messages() const {
  std::vector<std::string> lines = LogLines();
  if (lines.empty()) return lines;
  bool ended = lines.back().starts_with(kEnded);
  return {lines.begin() + 1, lines.end() - (ended ? 1 : 0)};
}

int Sample::ReportKnownFaults(bool under_wine) const {
  int known = 0;
  for (const std::string& line :
       SplitLines(ReadWholeFile(folder_ + "\\sample.out"))) {
    if (std::regex_match(line, kKnownFault)) {
      ++known;
      if (under_wine) std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  return known;
}

Failure Sample::SampleFailure(const std::string& what) const {
  std::string output = ReadWholeFile(folder_ + "\\sample.out");
  return Failure("sample app (" + scenario_ + ") " + what + "; its output:" +
                 (output.empty() ? Indented("(none)") : Indented(output)));
}

ToolRun::ToolRun(const Programs& programs, const std::string& desktop,
                 const Case& test_case, const std::string& folder) {
  std::vector<std::string> command = {programs.launcher, desktop};
  if (const char* option = StdoutOption(test_case.output)) {
    command.emplace_back(option);
  }
  command.push_back(programs.tool);
  command.insert(command.end(), test_case.args.begin(), test_case.args.end());
  // Wine maps Z: to the root of the Linux file system.
  Handle full_device;
  if (test_case.output == Output::kFullDevice) {
    full_device = OpenForWriting("Z:\\dev\\full", OPEN_EXISTING);
  }
  Handle input = OpenNul();
  process_ = std::make_unique<Process>(
      command, folder,
      StdHandles{input.get(),
                 full_device ? full_device.get() : stdout_.WriteEnd(),
                 stderr_.WriteEnd()});
  stdout_.CloseWriteEnd();
  stderr_.CloseWriteEnd();
}

ToolResult ToolRun::Finish(int timeout_s, const Sample& sample) {
  if (!process_->WaitFor(timeout_s * 1000)) {
    process_->Kill();
    std::string last;
    std::vector<std::string> messages = sample.Messages();
    for (size_t i = messages.size() > 5 ? messages.size() - 5 : 0;
         i < messages.size(); ++i) {
      last += messages[i] + "\n";
    }
    std::vector<std::string> written = SplitLines(stdout_.Finish());
    throw Failure(
        "still running after " + std::to_string(timeout_s) +
        " s, having written " + std::to_string(written.size()) +
        " line(s); the last messages the sample received:" + Indented(last));
  }
  return {process_->Status(), stdout_.Finish(), stderr_.Finish()};
}

ToolResult RunTool(const Programs& programs, const std::string& desktop,
                   const Case& test_case, const std::string& folder,
                   int timeout_s, const Sample& sample) {
  for (int attempt = 0;; ++attempt) {
    ToolRun run(programs, desktop, test_case, folder);
    ToolResult result = run.Finish(timeout_s, sample);
    if (attempt > 0 || result.status != 1 || !result.stdout_bytes.empty() ||
        !result.stderr_bytes.empty() || !sample.Messages().empty()) {
      return result;
    }
    Say("quenderfall.exe ended before it ran; started again");
  }
}
