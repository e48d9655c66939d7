// quenderfall-check.exe: the end-to-end acceptance cases of quenderfall.exe
// against the sample WinCron, one Windows program that runs unchanged under
// Wine and on Windows. How to run it, its options, what it prints and its
// exit statuses: check/README.txt, the README.txt of the check zip.
//
// Each case starts the sample with a scenario on a desktop of its own, waits
// for its ready line, runs quenderfall.exe there through the launcher
// (on_desktop.exe) with the case's arguments, and judges the tool's standard
// error, exit status and standard output byte for byte, and the sample's
// whole message log and its own output, against what the case expects.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "check/cases.h"
#include "check/evidence.h"
#include "check/processes-win32.h"
#include "check/runs-win32.h"
#include "check/verdict.h"

namespace {

constexpr char kUsage[] =
    "usage: quenderfall-check.exe [--list] [--case NAME]... [--except NAME]... "
    "[--quenderfall EXE --sample EXE] [--launcher EXE]\n";

struct Pairing {
  Programs programs;
  Setting setting;
  std::string label;    // "(64-bit tool, 32-bit sample)"
  std::string tag;      // for folder names: "64-32"
  std::string missing;  // why a program of it cannot be found; empty if none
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
  OneSampleRecord record;
  record.ready_line = sample.WaitUntilReady(limits.ready_s);
  record.tool = RunTool(pairing.programs, desktop, test_case, folder,
                        limits.tool_s, sample);
  // A case that closes forms closes them all, and the sample ends.
  if (ClosesForms(test_case)) {
    sample.WaitForEnd(limits.end_s, kLastFormClosed);
  } else {
    sample.CheckRunning("its log was read");
  }
  record.log = sample.Messages();
  sample.Stop();
  record.sample_output = sample.Output();
  JudgeOneSample(test_case, pairing.setting, record);
  return "";
}

// Windows and Wine call a thread not responding once it has taken no
// message for 5 s: the tool starts twice that into the hang, and the other
// copy has the rest of it to be worked and closed before the hung one wakes.
constexpr DWORD kNotRespondingAfterMs = 10000;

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
  const int hang_s = FindScenario(test_case.scenario)->hang_ms / 1000;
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
    healthy.WaitForEnd(hang_s, kLastFormClosed);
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
  TwoCopiesRecord record;
  record.tool = tool.Finish(limits.tool_s, hung);
  hung.WaitForEnd(limits.end_s, kLastFormClosed);
  record.healthy_log = healthy.Messages();
  record.hung_log = hung.Messages();
  record.sample_output = copy1.Output() + copy2.Output();
  JudgeTwoCopies(test_case, pairing.setting, record);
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
  ChurnRecord record;
  record.tool = RunTool(pairing.programs, desktop, test_case, folder,
                        limits.tool_s, sample);
  sample.WaitForEnd(limits.end_s, kLastFormClosed);
  record.log = sample.Messages();
  sample.Stop();
  record.sample_output = sample.Output();
  return JudgeChurn(pairing.setting, record);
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

// Why the pairing's programs cannot run here; empty when they can. Each is
// started with arguments that do nothing on any desktop: the tool with "/?"
// prints its usage and ends with 0, the sample and the launcher without
// arguments print theirs and end with 2.
std::string CannotRunPairing(const Pairing& pairing,
                             const std::string& folder) {
  struct Probe {
    const std::string& exe;
    int bits;
    std::vector<std::string> args;
    int status;
  };
  for (const Probe& probe :
       {Probe{pairing.programs.launcher, 0, {}, 2},
        Probe{pairing.programs.tool, pairing.setting.tool_bits, {"/?"}, 0},
        Probe{pairing.programs.sample, pairing.setting.sample_bits, {}, 2}}) {
    std::string why = CannotRun(probe.exe, probe.args, probe.status, folder);
    if (why.empty()) continue;
    // A 32-bit program that starts but does not run as it should.
    if (probe.bits == 32 && !why.starts_with("cannot start")) {
      return "this machine runs no 32-bit programs (" + why + ")";
    }
    return why;
  }
  return "";
}

// The cases chosen, in the order of the table: those named, or every case
// when none is, but those left out.
std::vector<const Case*> Chosen(const std::vector<std::string>& names,
                                const std::vector<std::string>& left_out) {
  auto among = [](const std::vector<std::string>& list,
                  const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::vector<const Case*> chosen;
  for (const Case& test_case : AllCases()) {
    if ((names.empty() || among(names, test_case.name)) &&
        !among(left_out, test_case.name)) {
      chosen.push_back(&test_case);
    }
  }
  return chosen;
}

bool RunsHere(const Case& test_case, const Setting& setting) {
  return test_case.wine_only.empty() || setting.under_wine;
}

void RunPairing(const Pairing& pairing, const std::vector<const Case*>& cases,
                const std::string& work, const std::string& desktop_denied,
                Tally& tally) {
  std::string why = !pairing.missing.empty() ? pairing.missing : desktop_denied;
  if (why.empty()) {
    try {
      std::string probe_folder = work + "\\" + pairing.tag + "-probe";
      MakeFolder(probe_folder);
      why = CannotRunPairing(pairing, probe_folder);
    } catch (const std::exception& error) {
      why = error.what();
    }
  }
  if (!why.empty()) {
    int count = static_cast<int>(std::count_if(
        cases.begin(), cases.end(),
        [&pairing](const Case* c) { return RunsHere(*c, pairing.setting); }));
    Say(ResultLine("NOT RUN",
                   std::to_string(count) + " case(s) " + pairing.label, why));
    tally.not_run += count;
    return;
  }
  for (const Case* test_case : cases) {
    std::string name = test_case->name + " " + pairing.label;
    std::string note = CaseNote(*test_case, pairing.setting);
    if (!note.empty()) name += " " + note;
    if (!RunsHere(*test_case, pairing.setting)) {
      Say(ResultLine("SKIP", name, "for Wine only: " + test_case->wine_only));
      ++tally.skipped;
      continue;
    }
    // Numbered: names that differ only in case or in signs would share one
    // folder.
    std::string folder = work + "\\" + pairing.tag + "-" +
                         std::to_string(test_case - AllCases().data() + 1) +
                         "-" + Slug(test_case->name);
    try {
      MakeFolder(folder);
      Say(ResultLine("PASS", name, RunCase(*test_case, pairing, folder)));
      ++tally.passed;
    } catch (const Failure& failure) {
      Say(ResultLine("FAIL", name, failure.what()));
      ++tally.failed;
    } catch (const NotRun& not_run) {
      Say(ResultLine("NOT RUN", name, not_run.what()));
      ++tally.not_run;
    } catch (const std::exception& error) {
      // Not the tool's fault, but no verdict either.
      Say(ResultLine("FAIL", name,
                     std::string("the check's own error, not the tool's: ") +
                         error.what()));
      ++tally.failed;
    } catch (...) {
      Say(ResultLine("FAIL", name, "the check's own error, not the tool's"));
      ++tally.failed;
    }
  }
}

Pairing MakePairing(const Programs& programs, int tool_bits, int sample_bits,
                    bool under_wine) {
  Pairing pairing = {
      programs, {tool_bits, sample_bits, under_wine}, "", "", ""};
  for (const std::string* exe :
       {&programs.launcher, &programs.tool, &programs.sample}) {
    if (!Exists(*exe)) {
      pairing.missing = "no " + *exe;
      break;
    }
  }
  pairing.label = "(" + std::to_string(tool_bits) + "-bit tool, " +
                  std::to_string(sample_bits) + "-bit sample)";
  pairing.tag = std::to_string(tool_bits) + "-" + std::to_string(sample_bits);
  return pairing;
}

// The bitness the program's PE header gives, else the one its folder says.
int BitsOf(const std::string& exe, int otherwise) {
  int bits = PeBits(exe);
  return bits != 0 ? bits : otherwise;
}

std::vector<Pairing> FindPairings(const std::string& tool,
                                  const std::string& sample,
                                  const std::string& launcher,
                                  bool under_wine) {
  Programs programs = {"", "", FullPath(launcher)};
  if (!tool.empty()) {
    programs.tool = FullPath(tool);
    programs.sample = FullPath(sample);
    return {MakePairing(programs, BitsOf(programs.tool, 64),
                        BitsOf(programs.sample, 64), under_wine)};
  }
  std::vector<Pairing> pairings;
  std::string beside = ProgramFolder();
  for (auto [tool_folder, tool_bits] : {std::pair{"x64", 64}, {"x86", 32}}) {
    for (auto [sample_folder, sample_bits] :
         {std::pair{"x64", 64}, {"x86", 32}}) {
      programs.tool = beside + tool_folder + "\\quenderfall.exe";
      programs.sample = beside + sample_folder + "\\sample_wincron.exe";
      pairings.push_back(
          MakePairing(programs, tool_bits, sample_bits, under_wine));
    }
  }
  return pairings;
}

struct Options {
  bool list = false;
  std::vector<std::string> cases;
  std::vector<std::string> left_out;
  std::string tool;
  std::string sample;
  std::string launcher;
};

// False, with a word on standard error, when the command line is wrong.
bool ParseOptions(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* value = arg == "--quenderfall" ? &options.tool
                         : arg == "--sample"    ? &options.sample
                         : arg == "--launcher"  ? &options.launcher
                                                : nullptr;
    if (arg == "--list") {
      options.list = true;
    } else if (value != nullptr && i + 1 < args.size()) {
      *value = args[++i];
    } else if ((arg == "--case" || arg == "--except") && i + 1 < args.size()) {
      (arg == "--case" ? options.cases : options.left_out).push_back(args[++i]);
    } else {
      std::fputs(kUsage, stderr);
      return false;
    }
  }
  std::vector<std::string> named = options.cases;
  named.insert(named.end(), options.left_out.begin(), options.left_out.end());
  for (const std::string& name : named) {
    if (FindCase(name) == nullptr) {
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

// On Windows, what the cases expect that no run on Windows has shown yet, so
// that a report of the run says which were new.
void SayUnseenEvidence() {
  std::string unseen;
  for (const Evidence& evidence : AllEvidence()) {
    if (*evidence.seen_on_windows != '\0') continue;
    unseen += std::string("\n") + evidence.name + ": " + evidence.windows +
              " (" + evidence.source + ")";
  }
  if (!unseen.empty()) {
    Say("what no run on Windows has shown yet, which the notes after the "
        "cases' names point to:" +
        Indented(unseen.substr(1)));
  }
}

// Under Wine a desktop's own process, which a sample started, holds the
// sample's output open for a few seconds after the sample has ended. Returns
// what could not be removed; empty once all is gone.
std::string RemoveWork(const std::string& work) {
  std::string left;
  for (int attempt = 0; attempt < 100; ++attempt) {
    left = RemoveTree(work);
    if (left.empty()) break;
    Sleep(200);
  }
  return left;
}

// The check writes UTF-8 (paths, the system's messages): a console shows
// it so while the check runs, and goes back to its own code page after.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
  ~Utf8Console() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }

 private:
  UINT previous_;
};

}  // namespace

int main() {
  Utf8Console console;
  Options options;
  if (!ParseOptions(Utf8Arguments(), options)) return 2;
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
  Say(std::string("quenderfall-check: ") +
      (under_wine ? "under Wine" : "on Windows") + ", cases in " + work);
  if (!under_wine) SayUnseenEvidence();
  std::vector<const Case*> cases = Chosen(options.cases, options.left_out);
  std::vector<Pairing> pairings =
      FindPairings(options.tool, options.sample, options.launcher, under_wine);
  Tally tally;
  // Once, before the cases: without a desktop of its own no case can run.
  std::string cannot = DesktopDenied();
  try {
    MakeFolder(work);
  } catch (const Failure& failure) {
    cannot = failure.what();
  }
  for (const Pairing& pairing : pairings) {
    try {
      RunPairing(pairing, cases, work, cannot, tally);
    } catch (const std::exception& error) {
      Say(std::string("quenderfall-check: the check's own error: ") +
          error.what());
      ++tally.failed;
    }
  }
  if (ExitStatus(tally) != 0) {
    if (Exists(work)) Say("the cases' files are kept in " + work);
  } else if (std::string left = RemoveWork(work); !left.empty()) {
    Say("quenderfall-check: could not remove all of " + work + ": " + left);
  }
  Say(SummaryLine(tally));
  return ExitStatus(tally);
}
