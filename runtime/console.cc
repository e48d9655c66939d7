#include "runtime/console.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace runtime {

StandardOutput::StandardOutput() {
#ifdef _WIN32
  // Text mode would turn the CR LF written below into CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A closed pipe must show up as a failed write, not end the process.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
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
