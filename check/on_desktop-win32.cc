// Runs a program on a desktop of its own, so that the end-to-end tests never
// touch the windows of the desktop they were started from, where a user's
// own WinCron may be running. Window listings cover the desktop of the
// listing thread, and a program's threads start on the desktop it was
// started on.
//
//   on_desktop.exe DESKTOP [--stdout=closed | --stdout=broken-pipe |
//                           --stdout=short-write] PROGRAM [ARGS...]
//
// Opens DESKTOP, which must exist already, in the window station; starts
// PROGRAM there with ARGS as given, waits for it and ends with its exit
// status. The program gets the launcher's standard handles;
// with --stdout, its standard output is no handle at all (closed), the
// write end of a pipe whose read end is closed already (broken-pipe), or the
// write end of a non-blocking pipe with room for a few bytes only, which
// nobody reads (short-write). The program ends with the launcher, however
// that ends.
//
// The desktop is the one that the test's sample WinCron app made: one that
// is gone (the sample ended too soon) fails the launch, where a new, empty
// one would let the program find nothing and look right.
#include <cstdio>
#include <string>
#include <string_view>

#include "check/quoted_argument.h"
#include "check/win32.h"

// Arguments reach main as typed: "?" must not become a file name.
extern "C" {
int _dowildcard = 0;
}

namespace {

// A copy of `handle` that the program inherits; the handle itself when it
// cannot be copied (none, or not a handle).
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy,
                       0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return handle;
  }
  return copy;
}

HANDLE BrokenPipe() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return nullptr;
  CloseHandle(read_end);
  return write_end;
}

// A write of more than this many bytes to the short-write pipe reports
// fewer bytes written than it was given.
constexpr DWORD kShortWriteRoom = 8;

// Fills a non-blocking pipe, then reads back kShortWriteRoom bytes; the read
// end stays open and is read no more. Null when the pipe does not fill up.
HANDLE ShortWritePipe() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE read_end, write_end;
  DWORD no_wait = PIPE_NOWAIT;
  if (!CreatePipe(&read_end, &write_end, &inherited, 4096) ||
      !SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0) ||
      !SetNamedPipeHandleState(write_end, &no_wait, nullptr, nullptr)) {
    return nullptr;
  }
  char filler[4096] = {};
  DWORD total = 0;
  DWORD written = 0;
  while (WriteFile(write_end, filler, sizeof filler, &written, nullptr) &&
         written == sizeof filler) {
    total += written;
    if (total > (1u << 20)) return nullptr;  // a buffer without bounds
  }
  DWORD read = 0;
  if (!ReadFile(read_end, filler, kShortWriteRoom, &read, nullptr) ||
      read != kShortWriteRoom) {
    return nullptr;
  }
  return write_end;
}

// A job that ends its processes when its last handle closes, the launcher's
// own when the launcher ends.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return nullptr;
  }
  return job;
}

BOOL CALLBACK PrintDesktopName(LPSTR name, LPARAM) {
  std::fprintf(stderr, " %s", name);
  return TRUE;
}

int Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "on_desktop: %s %s: error %lu\n", what, name.c_str(),
               GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 2;
  std::string_view stdout_kind;
  if (argc > 2 && std::string_view(argv[2]).starts_with("--stdout=")) {
    stdout_kind = std::string_view(argv[2]).substr(9);
    ++first;
  }
  if (argc <= first ||
      (!stdout_kind.empty() && stdout_kind != "closed" &&
       stdout_kind != "broken-pipe" && stdout_kind != "short-write")) {
    std::fprintf(stderr,
                 "usage: on_desktop DESKTOP [--stdout=closed | "
                 "--stdout=broken-pipe | --stdout=short-write] PROGRAM "
                 "[ARGS...]\n");
    return 2;
  }
  // Kept open until the program ends: a desktop lasts as long as handles
  // to it.
  HDESK desktop = OpenDesktopA(argv[1], 0, FALSE, GENERIC_ALL);
  if (desktop == nullptr) {
    int status = Fail("cannot open desktop", argv[1]);
    std::fprintf(stderr, "on_desktop: the desktops there:");
    EnumDesktopsA(GetProcessWindowStation(), PrintDesktopName, 0);
    std::fprintf(stderr, "\n");
    return status;
  }

  std::string command_line = Quoted(argv[first]);
  for (int i = first + 1; i < argc; ++i) {
    command_line += ' ' + Quoted(argv[i]);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = argv[1];
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  startup.hStdOutput = stdout_kind == "closed"        ? nullptr
                       : stdout_kind == "broken-pipe" ? BrokenPipe()
                       : stdout_kind == "short-write"
                           ? ShortWritePipe()
                           : Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  if (stdout_kind == "short-write" && startup.hStdOutput == nullptr) {
    return Fail("cannot make a short-write pipe for", argv[first]);
  }

  HANDLE job = KillOnCloseJob();
  if (job == nullptr) return Fail("cannot create a job for", argv[first]);
  PROCESS_INFORMATION process;
  // Wine now and then loses a new process before any of its code has run
  // and reports ERROR_INTERNAL_ERROR: the program is started once more.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 2 && !started; ++attempt) {
    started =
        CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) return Fail("cannot start", argv[first]);
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    TerminateProcess(process.hProcess, 1);
    return Fail("cannot put into a job:", argv[first]);
  }
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
