// The programs that the check starts, the pipes it reads their output from,
// and the files and folders of its cases. Paths and arguments are UTF-8,
// converted at the W functions, so that they work under any user or temp
// folder name and at any depth.
#ifndef QUENDERFALL_CHECK_PROCESSES_WIN32_H_
#define QUENDERFALL_CHECK_PROCESSES_WIN32_H_

#include <string>
#include <string_view>
#include <vector>

#include "check/win32.h"

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// "error 5 (Access is denied)": the code with the system's message text.
std::string SystemError(DWORD code);

// This program's arguments, itself first, as UTF-8.
std::vector<std::string> Utf8Arguments();

// A handle closed with its owner.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();
  HANDLE get() const { return handle_; }
  explicit operator bool() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// "cannot start PROGRAM: error 5 (Access is denied)", and for a program
// whose path is too long to start, how long it is.
std::string CannotStart(const std::string& program, DWORD error);

// Starts the program args.front(), with the command line that gives it args,
// in `folder` (empty: this program's own current folder), inheriting
// handles. A start that failed for a passing reason (Wine under load) is
// made again a few times. Returns 0, or the error of the last attempt.
DWORD StartProgram(const std::vector<std::string>& args,
                   const std::string& folder, DWORD flags,
                   STARTUPINFOW& startup, PROCESS_INFORMATION& started);

struct StdHandles {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

// A program started with the given arguments (the first is the program),
// in `folder`, with its standard handles and no other of the check's.
class Process {
 public:
  // NotRun when the program cannot be started: the environment stopped it.
  Process(const std::vector<std::string>& args, const std::string& folder,
          const StdHandles& handles);
  bool Running() const;
  // True once it has ended, within `ms`.
  bool WaitFor(DWORD ms) const;
  int Status() const;
  void Kill() const;

 private:
  Handle process_;
};

// A pipe for a program's output, read to its end by a thread of its own so
// that the program never waits for room in it.
class PipeReader {
 public:
  PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();
  HANDLE WriteEnd() const { return write_end_.get(); }
  // Once the program has started: the pipe ends when the program's copies
  // of the write end close.
  void CloseWriteEnd() { write_end_ = Handle(); }
  // Everything read, after the end of the pipe.
  std::string Finish();

 private:
  static DWORD WINAPI ReadToEnd(LPVOID param);
  Handle read_end_;
  Handle write_end_;
  Handle thread_;
  std::string text_;
};

Handle OpenNul();
// For writing, shared; fails (Failure) when it cannot be opened.
Handle OpenForWriting(const std::string& path, DWORD disposition);

bool Exists(const std::string& path);
// The whole file; empty when there is none.
std::string ReadWholeFile(const std::string& path);
void Touch(const std::string& path);
void MakeFolder(const std::string& path);
// Deletes the file; returns why it stays ("PATH: error 32 (...)"), empty
// when it is gone or was never there. RemoveTree does the same for a folder
// and everything in it, naming the first thing that stays.
std::string RemoveFile(const std::string& path);
std::string RemoveTree(const std::string& path);

// 32 or 64 from the program's PE header; 0 when it is not a program.
int PeBits(const std::string& path);
bool UnderWine();
std::string TempFolder();     // with a backslash at its end
std::string ProgramFolder();  // the check's own, likewise
std::string FullPath(const std::string& path);

#endif  // QUENDERFALL_CHECK_PROCESSES_WIN32_H_
