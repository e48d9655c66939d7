// Fuzzes the command-line decision with arbitrary argument lists, each run on
// an empty simulated desktop in virtual time. What must hold, whatever the
// arguments: the usage text, and no window touched, exactly when the only
// argument is a help switch in any letter case; nothing printed exactly when
// the only argument is /q in any letter case; one count line otherwise; exit
// status 0 every time.
//
// The input is the argument list, each argument ended by a byte of code 0,
// which a command-line argument cannot hold; a last argument needs none.
// Only the first four count: the tool tells one argument from any other
// number, and thousands of them made each input slow.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/shutdown_loop.h"
#include "fuzz/fuzz_support.h"
#include "runtime/console.h"
#include "winsys/simulated_desktop.h"

namespace {

constexpr size_t kMaxArguments = 4;

std::vector<std::string> SplitArguments(std::string_view input) {
  std::vector<std::string> args;
  while (!input.empty() && args.size() < kMaxArguments) {
    size_t end = input.find('\0');
    args.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return args;
}

bool IsOnlyArgumentOneOf(const std::vector<std::string>& args,
                         std::initializer_list<std::string_view> switches) {
  if (args.size() != 1) return false;
  for (std::string_view upper : switches) {
    if (EqualsIgnoringAsciiCase(args[0], upper)) return true;
  }
  return false;
}

class CollectedOutput : public runtime::LineOutput {
 public:
  bool WriteLine(std::string_view line) override {
    lines.emplace_back(line);
    return true;
  }
  std::vector<std::string> lines;
};

void CheckRun(const std::vector<std::string>& args,
              winsys::SimulatedDesktop& desktop) {
  bool help =
      IsOnlyArgumentOneOf(args, {"?", "H", "HELP", "/?", "-?", "--HELP"});
  bool quiet = IsOnlyArgumentOneOf(args, {"/Q"});
  CollectedOutput out;
  Check(RunQuenderfall(args, out) == 0, "exit status 0");
  Check(IsHelpRequest(args) == help, "IsHelpRequest");
  Check(IsQuiet(args) == quiet, "IsQuiet");

  if (help) {
    Check(out.lines.size() == 6 &&
              out.lines[4] == "syntax: Quenderfall.exe [/q]" &&
              out.lines[5] == "                         /q  Quiet",
          "the usage text");
    Check(desktop.log().empty(), "no window touched for the usage text");
    return;
  }
  // One pass over an empty desktop: a scan, the count line unless quiet,
  // the scan of CloseAll, the wait and the last scan, between the timer
  // switched off at the scanner's creation and killed at its end.
  const std::vector<std::string> kOnePass = {
      "KillTimer timer 1", "EnumWindows", "EnumWindows",
      "Sleep 500",         "EnumWindows", "KillTimer timer 1"};
  Check(desktop.log() == kOnePass, "one pass");
  Check(desktop.clock_ms() == 500, "one wait of 500 ms");
  Check(out.lines ==
            (quiet ? std::vector<std::string>{}
                   : std::vector<
                         std::string>{"0 WinCron(s) found - starting to kill"}),
        quiet ? "nothing printed when quiet" : "one count line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  winsys::SimulatedDesktop& desktop = winsys::SimulatedDesktop::Get();
  desktop.set_virtual_time(true);
  desktop.Reset();
  CheckRun(SplitArguments({reinterpret_cast<const char*>(data), size}),
           desktop);
  ReleaseDesktop(desktop);
  return 0;
}
