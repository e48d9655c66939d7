// Fuzzes the command-line decision with arbitrary argument lists, each run on
// an empty simulated desktop in virtual time. What must hold, whatever the
// arguments and whichever switches the tool accepts: exit status 0; a switch
// counts only as the only argument and in any letter case; no argument is
// both a help switch and the quiet switch; a help switch prints the usage
// text and touches no window; any other command line makes one pass, with
// one count line unless quiet and nothing at all when quiet. Which arguments
// are switches, and the usage text's lines, are pinned by the tests'
// tables alone, so that this oracle keeps no second copy of them.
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

// `text` with each letter a to z in the other case.
std::string SwapAsciiCase(std::string_view text) {
  std::string swapped(text);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return swapped;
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
  bool help = IsHelpRequest(args);
  bool quiet = IsQuiet(args);
  Check(!(help && quiet), "no switch both help and quiet");
  if (args.size() == 1) {
    std::vector<std::string> swapped = {SwapAsciiCase(args[0])};
    Check(IsHelpRequest(swapped) == help && IsQuiet(swapped) == quiet,
          "switches in any letter case");
  } else {
    Check(!help && !quiet, "a switch counts only as the only argument");
  }
  CollectedOutput out;
  Check(RunQuenderfall(args, out) == 0, "exit status 0");

  if (help) {
    // The first help run's text stands for the usage text; the host tests
    // pin its lines.
    static const std::vector<std::string> kUsageText = out.lines;
    Check(out.lines.size() == 6 && out.lines == kUsageText,
          "the same six-line usage text for every help switch");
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
