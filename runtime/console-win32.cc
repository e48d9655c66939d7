// Console output through the standard handles themselves: every line is one
// write of its bytes and its CR LF, which either reaches the handle or
// fails, with no run-time library buffering or translating line ends.
#include <string>

#include "runtime/console.h"
#include "winsys/windows_api.h"

namespace runtime {
namespace {

// Writes `line` and CR LF to the standard handle `which`.
bool WriteToStandardHandle(DWORD which, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  HANDLE handle = GetStdHandle(which);
  DWORD written = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

StandardOutput::StandardOutput() = default;

bool StandardOutput::WriteLine(std::string_view line) {
  return WriteToStandardHandle(STD_OUTPUT_HANDLE, line);
}

void WriteErrorLine(std::string_view line) {
  WriteToStandardHandle(STD_ERROR_HANDLE, line);
}

}  // namespace runtime
