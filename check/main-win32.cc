// quenderfall-check.exe: the end-to-end acceptance cases of quenderfall.exe
// against the sample WinCron, one Windows program that runs unchanged under
// Wine and on Windows.
//
//   quenderfall-check.exe [--list] [--case NAME]...
//                         [--quenderfall EXE --sample EXE] [--launcher EXE]
//
// Each case starts the sample with a scenario on a desktop of its own, waits
// for its ready line, runs quenderfall.exe there through the launcher
// (on_desktop.exe) with the case's arguments, and compares the tool's
// standard error, exit status and standard output byte for byte, and the
// sample's whole message log, with what the case expects. One line a case,
// PASS or FAIL (and below it, indented, what differed) or SKIP, then the
// counts; exit status 0 when every case that ran passed, and one did.
//
// Without --quenderfall and --sample it runs every pairing of the programs
// beside it, as the check's zip lays them out: quenderfall.exe from the
// folders x64 and x86, each with sample_wincron.exe from both, and the
// launcher beside the check. A pairing with a 32-bit program that this machine
// cannot run is skipped.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "check/cases.h"
#include "check/verdict.h"
#include "check/processes-win32.h"
#include "check/runs-win32.h"

// Arguments reach main as typed: "help ?" must not become a file name.
extern "C" {
int _dowildcard = 0;
}

namespace {

constexpr char kUsage[] =
    "usage: quenderfall-check.exe [--list] [--case NAME]... "
    "[--quenderfall EXE --sample EXE] [--launcher EXE]\n";

struct Pairing {
  Programs programs;
  Setting setting;
  std::string label;  // "(64-bit tool, 32-bit sample)"
  std::string tag;    // for folder names: "64-32"
};

struct Tally {
  int passed = 0;
  int failed = 0;
};

// Letters and digits, the rest as single dashes.
std::string Slug(const std::string& name) {
  std::string slug;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9');
    if (plain) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::string NewDesktopName() {
  static int cases = 0;
  return "quenderfall-check-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++cases);
}

// A one-sample case; see the file's comment.
std::string RunOneSample(const Case& test_case, const Pairing& pairing,
                         const std::string& folder) {
  const TimeLimits limits = LimitsOf(test_case);
  // A one-character file name: "?" must reach the tool as typed, not
  // expanded to it.
  Touch(folder + "\\x");
  std::string desktop = NewDesktopName();
  Sample sample(pairing.programs.sample, test_case.scenario, folder, desktop,
                limits.SampleLifetime());
  std::vector<std::string> handle_order =
      ParseReadyLine(sample.WaitUntilReady(limits.ready_s));
  ToolResult result = RunTool(pairing.programs, desktop, test_case, folder,
                              limits.tool_s, sample);
  // A case that closes forms closes them all, and the sample ends.
  if (ClosesForms(test_case)) {
    sample.WaitForEnd(limits.end_s, kLastFormClosed);
  } else {
    sample.CheckRunning("its log was read");
  }
  std::vector<std::string> log = sample.Messages();
  sample.Stop();
  if (sample.ReportKnownFaults(pairing.setting.under_wine) == 0 &&
      test_case.scenario.ends_with("-faulting")) {
    throw Failure("no text box of the sample faulted in its WM_CREATE");
  }

  // Standard error first: it tells why a launch failed.
  CheckEqualBytes("standard error", ExpectedStderr(test_case),
                  result.stderr_bytes);
  CheckEqual("exit status", {std::to_string(test_case.status)},
             {std::to_string(result.status)});
  if (test_case.output == Output::kPipe) {
    CheckEqualBytes("standard output", ExpectedStdout(test_case),
                    result.stdout_bytes);
  }
  SplitLog split = SplitHandles(log);
  CheckEqual("message log",
             ExpectedLog(test_case, handle_order, pairing.setting),
             split.lines);
  CheckCloseOrder(split);
  return "";
}

// The hung copy of two-copies takes no message for 15 s. Windows and Wine
// call a thread not responding once it has taken no message for 5 s, so the
// tool starts 6 s into the hang; the other copy then has 9 s to be worked
// and closed before the hung one wakes.
constexpr int kHangS = 15;
constexpr DWORD kNotRespondingAfterMs = 6000;
constexpr char kHangStarted[] = "jobs hang started";
constexpr char kHangOver[] = "jobs hang over";

// Tells both copies to hang, and returns the one that does: the copy whose
// form the tool works first.
const Sample& StartHang(const Sample& first, const Sample& second,
                        int timeout_s) {
  for (const Sample* copy : {&first, &second}) Touch(copy->folder() + "\\hang");
  ULONGLONG deadline = GetTickCount64() + timeout_s * 1000ULL;
  while (Exists(first.folder() + "\\hang") ||
         Exists(second.folder() + "\\hang")) {
    if (GetTickCount64() > deadline) {
      throw Failure("the sample copies did not take the hang trigger");
    }
    Sleep(50);
  }
  auto hangs = [](const Sample& copy) {
    return SplitHandles(copy.Messages()).lines ==
           std::vector<std::string>{kHangStarted};
  };
  int hung = hangs(first) + hangs(second);
  if (hung != 1) {
    throw Failure(std::to_string(hung) + " copies hung, not 1");
  }
  return hangs(first) ? first : second;
}

// Two copies of the sample WinCron, each a process of its own; the copy
// whose form sorts first hangs. While it hangs, the other copy's form is
// clicked, read and closed in one pass; once it responds again, it gets the
// rest of the pass under way and is closed, with nothing it was skipped for
// arriving late.
std::string RunTwoCopies(const Case& test_case, const Pairing& pairing,
                         const std::string& folder) {
  const TimeLimits limits = LimitsOf(test_case);
  std::string desktop = NewDesktopName();
  MakeFolder(folder + "\\copy1");
  MakeFolder(folder + "\\copy2");
  Sample copy1(pairing.programs.sample, test_case.scenario, folder + "\\copy1",
               desktop, limits.SampleLifetime());
  copy1.WaitUntilReady(limits.ready_s);
  Sample copy2(pairing.programs.sample, test_case.scenario, folder + "\\copy2",
               desktop, limits.SampleLifetime());
  copy2.WaitUntilReady(limits.ready_s);
  const Sample& hung = StartHang(copy1, copy2, limits.ready_s);
  const Sample& healthy = &hung == &copy1 ? copy2 : copy1;
  Sleep(kNotRespondingAfterMs);
  ToolRun tool(pairing.programs, desktop, test_case, folder);
  try {
    healthy.WaitForEnd(kHangS, kLastFormClosed);
    std::vector<std::string> hung_so_far = SplitHandles(hung.Messages()).lines;
    if (std::find(hung_so_far.begin(), hung_so_far.end(), kHangOver) !=
        hung_so_far.end()) {
      throw Failure(
          "the healthy copy was closed only after the hung one responded "
          "again");
    }
  } catch (...) {
    tool.Kill();
    throw;
  }
  ToolResult result = tool.Finish(limits.tool_s, hung);
  hung.WaitForEnd(limits.end_s, kLastFormClosed);
  for (const Sample* copy : {&copy1, &copy2}) {
    copy->ReportKnownFaults(pairing.setting.under_wine);
  }

  CheckEqualBytes("standard error", "", result.stderr_bytes);
  CheckEqual("exit status", {"0"}, {std::to_string(result.status)});
  // The hung form stays for a pass or more, counted alone.
  std::vector<std::string> lines = SplitKeepingEnds(result.stdout_bytes);
  std::string expected = CountLine(2) + "\r\n";
  for (size_t pass = 1; pass < std::max<size_t>(lines.size(), 2); ++pass) {
    expected += CountLine(1) + "\r\n";
  }
  CheckEqualBytes("standard output", expected, result.stdout_bytes);
  std::vector<std::string> scan =
      FormScan(test_case.scenario, "jobs", pairing.setting);
  std::vector<std::string> healthy_log = scan;
  healthy_log.insert(healthy_log.end(), scan.begin(), scan.end());
  healthy_log.emplace_back("jobs WM_CLOSE");
  CheckEqual("healthy copy's message log", healthy_log,
             SplitHandles(healthy.Messages()).lines);
  std::vector<std::string> hung_log = SplitHandles(hung.Messages()).lines;
  CheckEqual("hung copy's log, to its waking", {kHangStarted, kHangOver},
             {hung_log.begin(),
              hung_log.begin() + std::min<ptrdiff_t>(2, hung_log.size())});
  std::vector<std::string> resumed(hung_log.begin() + 2, hung_log.end());
  std::vector<std::vector<std::string>> tails =
      ResumedTails(scan, "jobs WM_CLOSE");
  if (std::find(tails.begin(), tails.end(), resumed) == tails.end()) {
    std::string shown;
    for (const std::string& line : resumed) shown += line + "\n";
    throw Failure("hung copy's messages after waking are no rest of a pass:" +
                  Indented(shown));
  }
  return "";
}

// The churn scenario keeps forms and decoys appearing and going away, many
// each second, for six seconds from the first message the tool sends to one
// of its first forms; forms vanish on their own, also between the tool's
// listing and its reads; clicks destroy their own form or another one; new
// windows take the handle-table slots of destroyed ones. Then the churn
// stops, and the tool must close what is left.
std::string RunChurn(const Case& test_case, const Pairing& pairing,
                     const std::string& folder) {
  const TimeLimits limits = LimitsOf(test_case);
  std::string desktop = NewDesktopName();
  Sample sample(pairing.programs.sample, test_case.scenario, folder, desktop,
                limits.SampleLifetime());
  sample.WaitUntilReady(limits.ready_s);
  ToolResult result = RunTool(pairing.programs, desktop, test_case, folder,
                              limits.tool_s, sample);
  sample.WaitForEnd(limits.end_s, kLastFormClosed);
  std::vector<std::string> log = sample.Messages();
  sample.Stop();
  sample.ReportKnownFaults(pairing.setting.under_wine);
  int passes =
      CheckChurnOutput(result.status, result.stdout_bytes, result.stderr_bytes);
  return std::to_string(passes) + " passes, " + CheckChurnLog(log);
}

std::string RunCase(const Case& test_case, const Pairing& pairing,
                    const std::string& folder) {
  switch (test_case.kind) {
    case Kind::kOneSample:
      return RunOneSample(test_case, pairing, folder);
    case Kind::kTwoCopies:
      return RunTwoCopies(test_case, pairing, folder);
    case Kind::kChurn:
      return RunChurn(test_case, pairing, folder);
  }
  return "";
}

// Why this machine cannot run the pairing's 32-bit programs; empty when it
// can. Started with arguments that do nothing on any desktop: the sample
// with none prints its usage and ends with status 2, the tool with "/?"
// prints its own and ends with 0. A start that Wine lost is made again.
std::string Cannot32Bit(const Pairing& pairing, const std::string& folder) {
  struct Probe {
    const std::string& exe;
    int bits;
    const char* arg;
    int status;
  };
  for (const Probe& probe :
       {Probe{pairing.programs.tool, pairing.setting.tool_bits, "/?", 0},
        Probe{pairing.programs.sample, pairing.setting.sample_bits, nullptr,
              2}}) {
    if (probe.bits != 32) continue;
    std::vector<std::string> command = {probe.exe};
    if (probe.arg != nullptr) command.emplace_back(probe.arg);
    int status = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      PipeReader output;
      Handle input = OpenNul();
      Process process(command, folder,
                      {input.get(), output.WriteEnd(), output.WriteEnd()});
      output.CloseWriteEnd();
      process.WaitFor(INFINITE);
      status = process.Status();
      if (!output.Finish().empty()) break;
    }
    if (status != probe.status) {
      std::string name = probe.exe.substr(probe.exe.find_last_of("\\/") + 1);
      return "this machine runs no 32-bit programs (" + name +
             (probe.arg ? std::string(" ") + probe.arg : "") +
             " ended with status " + std::to_string(status) + ", not " +
             std::to_string(probe.status) + ")";
    }
  }
  return "";
}

void RunPairing(const Pairing& pairing, const std::vector<std::string>& chosen,
                const std::string& work, Tally& tally) {
  std::string probe_folder = work + "\\" + pairing.tag + "-probe";
  MakeFolder(probe_folder);
  if (std::string why = Cannot32Bit(pairing, probe_folder); !why.empty()) {
    Say("SKIP every case " + pairing.label + ": " + why);
    return;
  }
  int number = 0;
  for (const Case& test_case : AllCases()) {
    ++number;
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(),
                                     test_case.name) == chosen.end()) {
      continue;
    }
    std::string name = test_case.name + " " + pairing.label;
    std::string note = WindowSystemNote(test_case, pairing.setting);
    if (!note.empty()) name += " " + note;
    if (!test_case.wine_only.empty() && !pairing.setting.under_wine) {
      Say("SKIP " + name + ": " + test_case.wine_only);
      continue;
    }
    // Numbered: names that differ only in case or in signs would share one
    // folder.
    std::string folder = work + "\\" + pairing.tag + "-" +
                         std::to_string(number) + "-" + Slug(test_case.name);
    try {
      MakeFolder(folder);
      std::string summary = RunCase(test_case, pairing, folder);
      Say("PASS " + name + (summary.empty() ? "" : ": " + summary));
      ++tally.passed;
    } catch (const Failure& failure) {
      std::string what = failure.what();
      size_t end = what.find('\n');
      Say("FAIL " + name + ": " + what.substr(0, end) +
          (end == std::string::npos ? "" : Indented(what.substr(end + 1))));
      ++tally.failed;
    }
  }
}

Pairing MakePairing(const Programs& programs, bool under_wine) {
  Pairing pairing = {programs, {}, "", ""};
  pairing.setting = {PeBits(programs.tool), PeBits(programs.sample),
                     under_wine};
  for (const std::string* exe : {&programs.tool, &programs.sample}) {
    if (!Exists(*exe)) {
      throw Failure("no " + *exe + "; build the preset that makes it first");
    }
    if (PeBits(*exe) == 0) throw Failure("not a Windows program: " + *exe);
  }
  pairing.label = "(" + std::to_string(pairing.setting.tool_bits) +
                  "-bit tool, " + std::to_string(pairing.setting.sample_bits) +
                  "-bit sample)";
  pairing.tag = std::to_string(pairing.setting.tool_bits) + "-" +
                std::to_string(pairing.setting.sample_bits);
  return pairing;
}

struct Options {
  bool list = false;
  std::vector<std::string> cases;
  std::string tool;
  std::string sample;
  std::string launcher;
};

// False, with a word on standard error, when the command line is wrong.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* value = arg == "--case"          ? nullptr
                         : arg == "--quenderfall" ? &options.tool
                         : arg == "--sample"      ? &options.sample
                         : arg == "--launcher"    ? &options.launcher
                                                  : nullptr;
    if (arg == "--list") {
      options.list = true;
    } else if ((value != nullptr || arg == "--case") && i + 1 < argc) {
      if (value != nullptr) {
        *value = argv[++i];
      } else {
        options.cases.emplace_back(argv[++i]);
      }
    } else {
      std::fputs(kUsage, stderr);
      return false;
    }
  }
  for (const std::string& name : options.cases) {
    bool known = false;
    for (const Case& test_case : AllCases()) known |= test_case.name == name;
    if (!known) {
      std::fprintf(stderr, "quenderfall-check: no case '%s' (--list)\n",
                   name.c_str());
      return false;
    }
  }
  if (options.tool.empty() != options.sample.empty()) {
    std::fprintf(stderr,
                 "quenderfall-check: --quenderfall and --sample go together\n");
    return false;
  }
  return true;
}

std::vector<Pairing> FindPairings(const Options& options, bool under_wine) {
  std::vector<Pairing> pairings;
  Programs programs = {"", "", FullPath(options.launcher)};
  if (!options.tool.empty()) {
    programs.tool = FullPath(options.tool);
    programs.sample = FullPath(options.sample);
    pairings.push_back(MakePairing(programs, under_wine));
    return pairings;
  }
  std::string beside = ProgramFolder();
  for (const char* tool : {"x64", "x86"}) {
    for (const char* sample : {"x64", "x86"}) {
      programs.tool = beside + tool + "\\quenderfall.exe";
      programs.sample = beside + sample + "\\sample_wincron.exe";
      if (Exists(programs.tool) && Exists(programs.sample)) {
        pairings.push_back(MakePairing(programs, under_wine));
      }
    }
  }
  if (pairings.empty()) {
    throw Failure(
        "no x64\\ or x86\\ quenderfall.exe and sample_wincron.exe "
        "in " +
        beside);
  }
  return pairings;
}

// Under Wine a desktop's own process, which a sample started, holds the
// sample's output open for a few seconds after the sample has ended.
bool RemoveWork(const std::string& work) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (RemoveTree(work) || !Exists(work)) return true;
    Sleep(200);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.list) {
    for (const Case& test_case : AllCases()) Say(test_case.name);
    return 0;
  }
  if (options.launcher.empty()) {
    options.launcher = ProgramFolder() + "on_desktop.exe";
  }
  bool under_wine = UnderWine();
  // Process numbers come round again: a folder that a failed run kept is
  // left alone.
  const std::string first = TempFolder() + "quenderfall-check-" +
                            std::to_string(GetCurrentProcessId());
  std::string work = first;
  for (int run = 2; Exists(work); ++run) {
    work = first + "-" + std::to_string(run);
  }
  Tally tally;
  try {
    std::vector<Pairing> pairings = FindPairings(options, under_wine);
    if (!Exists(pairings.front().programs.launcher)) {
      throw Failure("no launcher " + pairings.front().programs.launcher);
    }
    Say(std::string("quenderfall-check: ") +
        (under_wine ? "under Wine" : "on Windows") + ", cases in " + work);
    MakeFolder(work);
    for (const Pairing& pairing : pairings) {
      RunPairing(pairing, options.cases, work, tally);
    }
  } catch (const Failure& failure) {
    Say(std::string("quenderfall-check: ") + failure.what());
    ++tally.failed;
  }
  if (tally.failed > 0) {
    if (Exists(work)) Say("the cases' files are kept in " + work);
  } else if (!RemoveWork(work)) {
    Say("quenderfall-check: could not remove all of " + work);
  }
  Say(std::to_string(tally.passed) + " passed, " +
      std::to_string(tally.failed) + " failed");
  return tally.failed == 0 && tally.passed > 0 ? 0 : 1;
}
