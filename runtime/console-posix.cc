// Console output through the C library's streams.
#include <csignal>
#include <cstdio>

#include "runtime/console.h"

namespace runtime {

StandardOutput::StandardOutput() {
  // A closed pipe must show up as a failed write, not end the process.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

bool StandardOutput::WriteLine(std::string_view line) {
  bool written =
      std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
      std::fputs("\r\n", stdout) != EOF;
  return std::fflush(stdout) == 0 && written;
}

// A failed write to the error stream has nowhere left to be reported.
void WriteErrorLine(std::string_view line) {
  static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
  static_cast<void>(std::fputc('\n', stderr));
}

}  // namespace runtime
