#include "check/processes-win32.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "check/quoted_argument.h"
#include "check/verdict.h"

namespace {

// A copy that a new program inherits.
Handle Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy,
                       0, TRUE, DUPLICATE_SAME_ACCESS)) {
    throw Failure("cannot pass a handle on: error " +
                  std::to_string(GetLastError()));
  }
  return Handle(copy);
}

}  // namespace

Handle::Handle(Handle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (*this) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Handle::~Handle() {
  if (*this) CloseHandle(handle_);
}

Process::Process(const std::vector<std::string>& args,
                 const std::string& folder, const StdHandles& handles) {
  std::string command_line;
  for (const std::string& arg : args) {
    command_line += (command_line.empty() ? "" : " ") + Quoted(arg);
  }
  // Only these copies are inheritable, and only while the program starts:
  // the check starts one program at a time.
  Handle input = Inheritable(handles.input);
  Handle output = Inheritable(handles.output);
  Handle error = Inheritable(handles.error);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, folder.c_str(), &startup, &started)) {
    throw Failure("cannot start " + args.front() + ": error " +
                  std::to_string(GetLastError()));
  }
  CloseHandle(started.hThread);
  process_ = Handle(started.hProcess);
}

bool Process::Running() const { return !WaitFor(0); }

bool Process::WaitFor(DWORD ms) const {
  return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0;
}

int Process::Status() const {
  DWORD status = 0;
  GetExitCodeProcess(process_.get(), &status);
  return static_cast<int>(status);
}

void Process::Kill() const {
  if (Running()) TerminateProcess(process_.get(), 1);
  WaitFor(INFINITE);
}

PipeReader::PipeReader() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
    throw Failure("cannot make a pipe: error " +
                  std::to_string(GetLastError()));
  }
  read_end_ = Handle(read_end);
  write_end_ = Handle(write_end);
  thread_ = Handle(CreateThread(nullptr, 0, ReadToEnd, this, 0, nullptr));
  if (!thread_) {
    throw Failure("cannot start a thread: error " +
                  std::to_string(GetLastError()));
  }
}

PipeReader::~PipeReader() {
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

std::string PipeReader::Finish() {
  CloseWriteEnd();
  WaitForSingleObject(thread_.get(), INFINITE);
  return text_;
}

Handle OpenNul() {
  return Handle(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
}

Handle OpenForWriting(const std::string& path, DWORD disposition) {
  Handle file(CreateFileA(path.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    throw Failure("cannot open " + path + ": error " +
                  std::to_string(GetLastError()));
  }
  return file;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::string& path) {
  // Shared with the sample, which may be writing it.
  Handle file(
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  if (!file) return text;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
    text.append(buffer, read);
  }
  return text;
}

void Touch(const std::string& path) { OpenForWriting(path, OPEN_ALWAYS); }

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    throw Failure("cannot make folder " + path + ": error " +
                  std::to_string(GetLastError()));
  }
}

bool RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string inside = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(inside);
      } else {
        DeleteFileA(inside.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return RemoveDirectoryA(path.c_str()) != 0;
}

int PeBits(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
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
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string TempFolder() {
  char path[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof path, path);
  return length > 0 && length < sizeof path ? std::string(path, length)
                                            : std::string(".\\");
}

std::string ProgramFolder() {
  char path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH + 1];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : path;
}
