#include "check/runs-win32.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "check/verdict.h"

namespace {

constexpr char kEnded[] = "ended: ";
constexpr DWORD kPollMs = 50;

// The sample's status, and the start of its line on standard error, when it
// could not make or move to its desktop (sample_wincron/main-win32.cc).
constexpr int kDesktopDeniedStatus = 3;
constexpr std::string_view kCannotSwitch = "cannot switch to desktop ";

// The launcher's line when it could not start the tool, which the tool
// itself never writes (on_desktop-win32.cc).
constexpr std::string_view kLauncherCannotStart = "on_desktop: cannot start ";

// A program that does nothing ends within this.
constexpr DWORD kProbeMs = 60000;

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
  RemoveFile(folder_ + "\\sample.log");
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
      std::string output = Output();
      if (process_->Status() == kDesktopDeniedStatus) {
        for (const std::string& line : SplitLines(output)) {
          if (line.starts_with(kCannotSwitch)) throw NotRun(line);
        }
      }
      // Its own code opens its log first or says why it cannot.
      bool never_ran = !Exists(folder_ + "\\sample.log") && output.empty();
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

void Sample::Stop() const {
  process_->Kill();
  if (faults_passed_on_ || !UnderWine()) return;
  faults_passed_on_ = true;
  for (const std::string& line : SplitLines(Output())) {
    if (IsKnownFault(line)) std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string Sample::Output() const {
  return ReadWholeFile(folder_ + "\\sample.out");
}

Failure Sample::SampleFailure(const std::string& what) const {
  std::string output = Output();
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
  ToolResult result = {process_->Status(), stdout_.Finish(), stderr_.Finish()};
  if (result.stderr_bytes.starts_with(kLauncherCannotStart)) {
    // Without the launcher's name: "cannot start PATH: error N (...)".
    std::string line = SplitLines(result.stderr_bytes).front();
    throw NotRun(line.substr(line.find(' ') + 1));
  }
  return result;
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

namespace {

struct DesktopMove {
  HDESK desktop;
  DWORD error;
};

DWORD WINAPI MoveOntoDesktop(LPVOID param) {
  auto* move = static_cast<DesktopMove*>(param);
  move->error = SetThreadDesktop(move->desktop) ? 0 : GetLastError();
  return 0;
}

}  // namespace

std::string DesktopDenied() {
  // Not a case's name: those count from 1.
  std::wstring name = L"quenderfall-check-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-probe";
  HDESK desktop =
      CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr) {
    return "cannot make a desktop: " + SystemError(GetLastError());
  }
  // A new thread, as the sample's is: one with windows cannot move.
  DesktopMove move = {desktop, 0};
  Handle thread(CreateThread(nullptr, 0, MoveOntoDesktop, &move, 0, nullptr));
  if (!thread) {
    DWORD error = GetLastError();
    CloseDesktop(desktop);
    return "cannot start a thread: " + SystemError(error);
  }
  WaitForSingleObject(thread.get(), INFINITE);
  CloseDesktop(desktop);
  if (move.error != 0) {
    return "cannot move a thread onto a new desktop: " +
           SystemError(move.error);
  }
  return "";
}

std::string CannotRun(const std::string& exe,
                      const std::vector<std::string>& args, int expected_status,
                      const std::string& folder) {
  std::vector<std::string> command = {exe};
  command.insert(command.end(), args.begin(), args.end());
  std::string named = exe.substr(exe.find_last_of("\\/") + 1);
  for (const std::string& arg : args) named += " " + arg;
  int status = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    PipeReader output;
    Handle input = OpenNul();
    std::unique_ptr<Process> process;
    try {
      process = std::make_unique<Process>(
          command, folder,
          StdHandles{input.get(), output.WriteEnd(), output.WriteEnd()});
    } catch (const NotRun& not_run) {
      return not_run.what();
    }
    output.CloseWriteEnd();
    if (!process->WaitFor(kProbeMs)) {
      process->Kill();
      return named + " did not end within " + std::to_string(kProbeMs / 1000) +
             " s";
    }
    status = process->Status();
    if (status != 1 || !output.Finish().empty()) break;
  }
  if (status == expected_status) return "";
  return named + " ended with status " + std::to_string(status) + ", not " +
         std::to_string(expected_status);
}
