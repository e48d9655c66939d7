/*
 * Turns the argument list into either the usage text or a run of the shutdown loop. RunQuenderfall
 * tests for help before it creates a scanner, so a help run touches no window. Otherwise the
 * scanner's Targets list drives the loop: each pass scans, closes, waits and scans again. A failed
 * write ends either path with kOutputFailureStatus.
 */
#include "app/shutdown_loop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "app/version.h"
#include "runtime/text.h"
#include "scanner/uTPellamo.h"
#include "winsys/window_system.h"

namespace {

constexpr auto kUsageText = std::to_array<std::string_view>({
    "Quenderfall v" QUENDERFALL_VERSION
    " - a shutdown utility for your WinCron program.",
    "see https://pellamo.example/quenderfall",
    "Written by the Quenderfall developers; free to use and to share.",
    "",
    "syntax: Quenderfall.exe [/q]",
    "                         /q  Quiet",
});

constexpr uint32_t kCloseWaitMs = 500;

bool IsSingleArgumentIn(const std::vector<std::string>& args,
                        std::initializer_list<std::string_view> switches) {
  if (args.size() != 1) {
    return false;
  }
  // Only the argument is upper-cased, so callers must list their switches in upper case: "/q"
  // becomes "/Q" and matches.
  std::string upper = runtime::AsciiUpper(args[0]);
  return std::ranges::any_of(switches, [&upper](std::string_view candidate) {
    return upper == candidate;
  });
}

bool WriteUsage(runtime::LineOutput& out) {
  for (std::string_view line : kUsageText) {
    if (!out.WriteLine(line)) {
      return false;
    }
  }
  return true;
}

int ReportOutputFailure() {
  runtime::WriteErrorLine("quenderfall: cannot write to standard output");
  return kOutputFailureStatus;
}

}  // namespace

std::vector<std::string> ArgumentsAfterProgramName(int argc,
                                                   const char* const* argv) {
  // With argc 0 the range below would start past its own end. With argc 1 it is empty; with argc 3
  // it holds argv[1] and argv[2].
  if (argc < 1) {
    return {};
  }
  return {argv + 1, argv + argc};
}

bool IsHelpRequest(const std::vector<std::string>& args) {
  return IsSingleArgumentIn(args, {"?", "H", "HELP", "/?", "-?", "--HELP"});
}

bool IsQuiet(const std::vector<std::string>& args) {
  return IsSingleArgumentIn(args, {"/Q"});
}

int RunQuenderfall(const std::vector<std::string>& args,
                   runtime::LineOutput& out) {
  if (IsHelpRequest(args)) {
    return WriteUsage(out) ? 0 : ReportOutputFailure();
  }

  TPellamo scanner(0);
  do {
    scanner.Scan();
    if (!IsQuiet(args)) {
      std::string line = std::to_string(scanner.Targets.size()) +
                         " WinCron(s) found - starting to kill";
      if (!out.WriteLine(line)) {
        return ReportOutputFailure();
      }
    }
    scanner.CloseAll();
    winsys::Sleep(kCloseWaitMs);
    // The loop condition tests the list this scan refills, after the wait has given the forms time
    // to go.
    scanner.Scan();
  } while (!scanner.Targets.empty());
  return 0;
}
