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
//
// Its arguments are taken from its command line as Unicode, and given on
// as such, so that any path reaches the program as typed. It ends with
// status 2 for a wrong command line, and with 1 when it cannot open the
// desktop or start the program, having said why on standard error:
//
//   on_desktop: cannot start PROGRAM: error 5 (Access is denied)
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/processes-win32.h"
#include "check/win32.h"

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
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return nullptr;
  }
  return job;
}

BOOL CALLBACK PrintDesktopName(LPWSTR name, LPARAM) {
  std::fprintf(stderr, " %s", Utf8(name).c_str());
  return TRUE;
}

int Fail(const char* what, const std::string& name, DWORD error) {
  std::fprintf(stderr, "on_desktop: %s %s: %s\n", what, name.c_str(),
               SystemError(error).c_str());
  return 1;
}

}  // namespace

int main() {
  std::vector<std::string> args = Utf8Arguments();
  size_t first = 2;
  std::string_view stdout_kind;
  if (args.size() > 2 && args[2].starts_with("--stdout=")) {
    stdout_kind = std::string_view(args[2]).substr(9);
    ++first;
  }
  if (args.size() <= first ||
      (!stdout_kind.empty() && stdout_kind != "closed" &&
       stdout_kind != "broken-pipe" && stdout_kind != "short-write")) {
    std::fprintf(stderr,
                 "usage: on_desktop DESKTOP [--stdout=closed | "
                 "--stdout=broken-pipe | --stdout=short-write] PROGRAM "
                 "[ARGS...]\n");
    return 2;
  }
  const std::string& program = args[first];
  std::wstring desktop_name = Wide(args[1]);
  // Kept open until the program ends: a desktop lasts as long as handles
  // to it.
  HDESK desktop = OpenDesktopW(desktop_name.c_str(), 0, FALSE, GENERIC_ALL);
  if (desktop == nullptr) {
    int status = Fail("cannot open desktop", args[1], GetLastError());
    std::fprintf(stderr, "on_desktop: the desktops there:");
    EnumDesktopsW(GetProcessWindowStation(), PrintDesktopName, 0);
    std::fprintf(stderr, "\n");
    return status;
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_name.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  startup.hStdOutput = stdout_kind == "closed"        ? nullptr
                       : stdout_kind == "broken-pipe" ? BrokenPipe()
                       : stdout_kind == "short-write"
                           ? ShortWritePipe()
                           : Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  if (stdout_kind == "short-write" && startup.hStdOutput == nullptr) {
    return Fail("cannot make a short-write pipe for", program, GetLastError());
  }

  HANDLE job = KillOnCloseJob();
  if (job == nullptr) {
    return Fail("cannot create a job for", program, GetLastError());
  }
  PROCESS_INFORMATION process;
  std::vector<std::string> command(args.begin() + first, args.end());
  if (DWORD error =
          StartProgram(command, "", CREATE_SUSPENDED, startup, process)) {
    std::fprintf(stderr, "on_desktop: %s\n",
                 CannotStart(program, error).c_str());
    return 1;
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    DWORD error = GetLastError();
    TerminateProcess(process.hProcess, 1);
    return Fail("cannot put into a job:", program, error);
  }
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
