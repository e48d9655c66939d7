/*
 * Starts programs and waits for them, collects their output and works on files, taking and giving
 * UTF-8 strings while the system calls get UTF-16. Paths are made full first, then go behind the
 * long prefix for file calls or are cut to a short form for process starts, since the two obey
 * different length limits. A started program inherits temporary copies of its three standard
 * handles, and a pipe's text is gathered on a thread so that the writer does not block on a full
 * pipe. Failures come back as a thrown Failure or NotRun, an error code, or a text that is empty
 * on success.
 */
#include "check/processes-win32.h"

#include <shellapi.h>

#include <cstdint>
#include <utility>

#include "check/quoted_argument.h"
#include "check/verdict.h"

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// Start failures that pass: Wine under load loses a new process
// (ERROR_INTERNAL_ERROR, seen beside other test runs), a scanner holds a
// program just unzipped, the system is short of resources for a moment.
bool Passing(DWORD error) {
  return error == ERROR_INTERNAL_ERROR || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_NO_SYSTEM_RESOURCES;
}
constexpr int kStartAttempts = 5;
constexpr DWORD kStartPauseMs = 200;  // more after each attempt

// Gives the path back unchanged when the system cannot resolve it, as for an empty one. A relative
// path is resolved against the current folder, so the result depends on when this is called.
std::wstring FullWide(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // Too small a buffer: the length it needs, with the null.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The path as the W file functions take it past MAX_PATH: full, behind the
// \\?\ prefix that lifts the limit.
std::wstring FileApiPath(const std::string& path) {
  // The path must be full before the prefix goes on: behind it the system no longer resolves "..",
  // "." or forward slashes.
  std::wstring full = FullWide(Wide(path));
  if (full.starts_with(kLongPrefix) || full.starts_with(L"\\\\.\\")) {
    return full;
  }
  // A network path swaps its two leading backslashes for the UNC prefix: \\server\share\f becomes
  // \\?\UNC\server\share\f, while C:\a\f becomes \\?\C:\a\f. This test has to follow the one
  // above, since prefixed and device paths begin with two backslashes too.
  if (full.starts_with(L"\\\\")) {
    return std::wstring(kLongUncPrefix) + full.substr(2);
  }
  return std::wstring(kLongPrefix) + full;
}

// CreateProcessW takes a program, and a current folder with its closing
// backslash, only as a path shorter than this, and without the long prefix.
constexpr size_t kStartablePath = MAX_PATH - 1;

// The full path as CreateProcessW takes it: a deeper one may fit in the
// short (8.3) names of its folders, where the volume keeps them; else the
// long path, which fails to start.
std::wstring StartablePath(const std::string& path) {
  std::wstring full = FullWide(Wide(path));
  if (full.size() < kStartablePath) return full;
  std::wstring long_path = FileApiPath(path);
  // Asks for the size first, with room for the null. On failure the size is 0, the second call
  // cannot give a length below it, and the full path is returned.
  DWORD size = GetShortPathNameW(long_path.c_str(), nullptr, 0);
  std::wstring short_path(size, L'\0');
  DWORD length = GetShortPathNameW(long_path.c_str(), short_path.data(), size);
  if (length == 0 || length >= size) return full;
  short_path.resize(length);
  // The short name comes back with the prefix it was asked with, which CreateProcessW does not
  // take. The UNC form is tested first because it also begins with the plain prefix; stripping
  // just that would leave UNC\server in place of \\server.
  if (short_path.starts_with(kLongUncPrefix)) {
    short_path.replace(0, kLongUncPrefix.size(), L"\\\\");
  } else if (short_path.starts_with(kLongPrefix)) {
    short_path.erase(0, kLongPrefix.size());
  }
  return short_path.size() < kStartablePath ? short_path : full;
}

// Why `path` stays after a delete that failed with `error`; nothing when it
// was not there.
std::string Stays(const std::string& path, DWORD error) {
  // A path that is already gone counts as removed, so removal can be repeated until nothing is
  // left.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "";
  return path + ": " + SystemError(error);
}

// A copy that a new program inherits.
Handle Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy,
                       0, TRUE, DUPLICATE_SAME_ACCESS)) {
    throw Failure("cannot pass a handle on: " + SystemError(GetLastError()));
  }
  return Handle(copy);
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  // The conversion call rejects a length of zero, so empty text is answered here. As the length is
  // passed explicitly, no closing null is counted or stored.
  if (utf8.empty()) return L"";
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return "";
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0,
                                   nullptr, nullptr);
  std::string utf8(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

std::string SystemError(DWORD code) {
  std::string said = "error " + std::to_string(code);
  LPWSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the system makes the buffer and stores its address through the pointer's
  // own address, hence the cast; it is freed with LocalFree. IGNORE_INSERTS leaves placeholders
  // such as %1 as they are, as there are no arguments to fill them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0) return said;
  std::string message = Utf8(std::wstring_view(buffer, length));
  LocalFree(buffer);
  // On one line, and without its closing dot: it goes in parentheses.
  std::string text;
  // Runs of white space shrink to one space and leading ones vanish: "Access is denied.\r\n"
  // becomes "Access is denied. ", and the loop after this one takes off the space and the dot,
  // giving "error 5 (Access is denied)".
  for (char c : message) {
    bool space = c == '\r' || c == '\n' || c == ' ' || c == '\t';
    if (!space) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? said : said + " (" + text + ")";
}

// The first element is the program's own name, so options start at index 1. The list is empty if
// the command line cannot be split.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

Handle::Handle(Handle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this test, assigning a handle to itself would close it and then keep the closed value.
  if (this != &other) {
    if (*this) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Handle::~Handle() {
  if (*this) CloseHandle(handle_);
}

std::string CannotStart(const std::string& program, DWORD error) {
  std::string why = "cannot start " + program + ": " + SystemError(error);
  // Measures the full path, since a short relative one may still resolve to one that is too long.
  // With a limit of 259, a path of 258 characters gets no such note and one of 259 does.
  size_t length = FullWide(Wide(program)).size();
  if (length >= kStartablePath) {
    why += "; its path has " + std::to_string(length) +
           " characters, and Windows starts programs only from paths under " +
           std::to_string(kStartablePath);
  }
  return why;
}

// Returns 0 once the program has started, else the last error. The list must not be empty, as its
// first element is the program. On success the caller owns both handles in `started`, for the
// process and for its first thread.
DWORD StartProgram(const std::vector<std::string>& args,
                   const std::string& folder, DWORD flags,
                   STARTUPINFOW& startup, PROCESS_INFORMATION& started) {
  std::wstring program = StartablePath(args.front());
  std::wstring current = folder.empty() ? L"" : StartablePath(folder);
  std::string command_line;
  for (const std::string& arg : args) {
    command_line += (command_line.empty() ? "" : " ") + Quoted(arg);
  }
  DWORD error = 0;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    // The pauses grow by 200 ms: 200, 400, 600 and 800, so a start that keeps failing gives up
    // after 2 s of waiting. An error that does not pass ends the loop at once.
    if (attempt > 1) Sleep(kStartPauseMs * (attempt - 1));
    // A copy each time: CreateProcessW may write to it.
    std::wstring line = Wide(command_line);
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       flags, nullptr,
                       current.empty() ? nullptr : current.c_str(), &startup,
                       &started)) {
      return 0;
    }
    error = GetLastError();
    if (!Passing(error)) break;
  }
  return error;
}

Process::Process(const std::vector<std::string>& args,
                 const std::string& folder, const StdHandles& handles) {
  // Only these copies are inheritable, and only while the program starts:
  // the check starts one program at a time.
  Handle input = Inheritable(handles.input);
  Handle output = Inheritable(handles.output);
  Handle error = Inheritable(handles.error);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  PROCESS_INFORMATION started;
  if (DWORD code = StartProgram(args, folder, 0, startup, started)) {
    throw NotRun(CannotStart(args.front(), code));
  }
  // The first thread's handle is not needed; the process handle alone serves for waiting, status
  // and ending.
  CloseHandle(started.hThread);
  process_ = Handle(started.hProcess);
}

bool Process::Running() const { return !WaitFor(0); }

bool Process::WaitFor(DWORD ms) const {
  return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0;
}

// Meaningful once the process has ended; while it runs, the system gives 259 (STILL_ACTIVE). A
// crash code such as 0xC0000005 comes out as a negative number.
int Process::Status() const {
  DWORD status = 0;
  GetExitCodeProcess(process_.get(), &status);
  return static_cast<int>(status);
}

void Process::Kill() const {
  if (Running()) TerminateProcess(process_.get(), 1);
  // Termination is only requested by the call above, so this waits until the process is really
  // gone. For one that had already ended it returns at once.
  WaitFor(INFINITE);
}

PipeReader::PipeReader() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Neither end is inheritable, so a started program gets just the copy that Process makes for it.
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
    throw Failure("cannot make a pipe: " + SystemError(GetLastError()));
  }
  read_end_ = Handle(read_end);
  write_end_ = Handle(write_end);
  // The thread works on this object through its address and reads read_end_ at once, so both ends
  // are stored before it starts, and the object must stay where it is while the thread runs.
  thread_ = Handle(CreateThread(nullptr, 0, ReadToEnd, this, 0, nullptr));
  if (!thread_) {
    throw Failure("cannot start a thread: " + SystemError(GetLastError()));
  }
}

PipeReader::~PipeReader() {
  // The thread still appends to a member, so it has to end before the members go. Its read ends
  // only when the last write end closes, including those that other processes hold.
  CloseWriteEnd();
  if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI PipeReader::ReadToEnd(LPVOID param) {
  auto* reader = static_cast<PipeReader*>(param);
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(reader->read_end_.get(), buffer, sizeof buffer, &read,
                  nullptr) &&
         read > 0) {
    reader->text_.append(buffer, read);
  }
  return 0;
}

// The text needs no lock: it is read only after the thread that appends to it has ended. The call
// blocks as long as another process keeps a write end open.
std::string PipeReader::Finish() {
  CloseWriteEnd();
  WaitForSingleObject(thread_.get(), INFINITE);
  return text_;
}

Handle OpenNul() {
  return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
}

Handle OpenForWriting(const std::string& path, DWORD disposition) {
  Handle file(CreateFileW(FileApiPath(path).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    throw Failure("cannot open " + path + ": " + SystemError(GetLastError()));
  }
  return file;
}

bool Exists(const std::string& path) {
  // True for folders as well as files. Any failure to get the attributes counts as not there.
  return GetFileAttributesW(FileApiPath(path).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::string& path) {
  // Shared with the sample, which may be writing it.
  Handle file(
      CreateFileW(FileApiPath(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  // A file that cannot be opened gives the same empty text as an empty file.
  if (!file) return text;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
    text.append(buffer, read);
  }
  return text;
}

// Creates the file if it is missing and leaves the content of an existing one alone; the handle
// closes at the end of the statement.
void Touch(const std::string& path) { OpenForWriting(path, OPEN_ALWAYS); }

void MakeFolder(const std::string& path) {
  // Makes one level only: the parent must exist, and a folder that is already there is a failure
  // too.
  if (!CreateDirectoryW(FileApiPath(path).c_str(), nullptr)) {
    throw Failure("cannot make folder " + path + ": " +
                  SystemError(GetLastError()));
  }
}

std::string RemoveFile(const std::string& path) {
  if (DeleteFileW(FileApiPath(path).c_str())) return "";
  return Stays(path, GetLastError());
}

std::string RemoveTree(const std::string& path) {
  std::string stays;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((FileApiPath(path) + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string inside = path + "\\" + Utf8(name);
      std::string why = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                            ? RemoveTree(inside)
                            : RemoveFile(inside);
      // Keeps the first reason but goes on, so that as much as possible is removed in one pass.
      if (stays.empty()) stays = why;
    } while (FindNextFileW(search, &found));
    // The search holds the folder open, so it must be closed before the folder can go.
    FindClose(search);
  }
  if (!RemoveDirectoryW(FileApiPath(path).c_str()) && stays.empty()) {
    stays = Stays(path, GetLastError());
  }
  return stays;
}

int PeBits(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  // Reads a little-endian number; bytes past the end count as 0. For the machine, bytes 0x64 0x86
  // give 0x64 | 0x86 << 8 = 0x8664, so 64.
  auto at = [&bytes](size_t offset, size_t size) -> uint32_t {
    uint32_t value = 0;
    for (size_t i = 0; i < size && offset + i < bytes.size(); ++i) {
      value |=
          static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i]))
          << (8 * i);
    }
    return value;
  };
  // The PE signature at the offset that the MZ header holds at 0x3c; the
  // machine (IMAGE_FILE_HEADER.Machine) right after it.
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
  uint32_t pe = at(0x3c, 4);
  // The 6 bytes are the 4 of the signature and the 2 of the machine. The signature's length is
  // given because it contains nulls, at which a plain literal would be cut off.
  if (pe + 6 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4))) {
    return 0;
  }
  switch (at(pe + 4, 2)) {
    case 0x14c:
      return 32;
    case 0x8664:
      return 64;
    default:
      return 0;
  }
}

bool UnderWine() {
  // ntdll is loaded in every Windows process, so a lookup is enough; Wine's own exports this
  // function.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string TempFolder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  // Too small a buffer: the length it needs, with the null.
  if (length > path.size()) {
    path.resize(length);
    length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  }
  // Either result ends with a backslash, so callers can append a name directly.
  if (length == 0 || length >= path.size()) return ".\\";
  path.resize(length);
  return Utf8(path);
}

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  // A path that does not fit comes back cut to the buffer's size.
  while ((length = GetModuleFileNameW(nullptr, path.data(),
                                      static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  std::string folder = Utf8(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string FullPath(const std::string& path) {
  return Utf8(FullWide(Wide(path)));
}
