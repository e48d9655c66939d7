#include "check/verdict.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>

namespace {

// Output bytes as Python shows them: quoted, with their line ends.
std::string Quoted(const std::string& bytes) {
  std::string shown = "'";
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\\' || c == '\'') {
      shown += std::string("\\") + static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "'";
}

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Both columns, aligned where they agree (a longest common subsequence), so
// that a row left out or added marks itself alone; between two agreeing
// rows, the rows that differ stand side by side. Past a few million pairs
// of rows, row by row.
std::string SideBySide(const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual) {
  size_t width = std::string("expected").size();
  for (const std::string& line : expected) width = std::max(width, line.size());
  std::string rows = "   " + Padded("expected", width) + "  actual";
  auto row = [&rows, width](bool same, const std::string& want,
                            const std::string& got) {
    rows += "\n" + std::string(same ? "   " : "!! ") + Padded(want, width) +
            "  " + got;
  };
  const size_t n = expected.size();
  const size_t m = actual.size();
  constexpr size_t kMostCells = 4 << 20;
  // common[i][j]: the longest run the two share from expected[i], actual[j].
  std::vector<std::vector<uint32_t>> common;
  if ((n + 1) * (m + 1) <= kMostCells) {
    common.assign(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        common[i][j] = expected[i] == actual[j]
                           ? common[i + 1][j + 1] + 1
                           : std::max(common[i + 1][j], common[i][j + 1]);
      }
    }
  }
  std::vector<std::string> wants, gots;
  auto flush = [&] {
    for (size_t k = 0; k < std::max(wants.size(), gots.size()); ++k) {
      row(false, k < wants.size() ? wants[k] : "",
          k < gots.size() ? gots[k] : "");
    }
    wants.clear();
    gots.clear();
  };
  size_t i = 0;
  size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      flush();
      row(true, expected[i++], actual[j++]);
    } else if (common.empty()) {
      row(false, i < n ? expected[i++] : "", j < m ? actual[j++] : "");
    } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      wants.push_back(expected[i++]);
    } else {
      gots.push_back(actual[j++]);
    }
  }
  flush();
  return rows;
}

void Fail(const std::string& what) { throw Failure(what); }

// Returns how many known fault lines it held; any other line is a problem.
int JudgeSampleOutput(const std::string& output, const Setting& setting,
                      Problems& problems) {
  int known = 0;
  std::string other;
  for (const std::string& line : SplitLines(output)) {
    if (setting.under_wine && IsKnownFault(line)) {
      ++known;
    } else {
      other += line + "\n";
    }
  }
  if (!other.empty()) {
    problems.Add("the sample wrote on its output:" + Indented(other));
  }
  return known;
}

std::string Status(int status) { return std::to_string(status); }

}  // namespace

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Indented(const std::string& text) {
  std::string indented;
  for (const std::string& line : SplitLines(text)) indented += "\n    " + line;
  return indented;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : SplitKeepingEnds(text)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> SplitKeepingEnds(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    } else if (text[end] == '\r' && end + 1 < text.size() &&
               text[end + 1] == '\n') {
      end += 2;
    } else {
      end += 1;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void Problems::Equal(const std::string& what,
                     const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual) {
  if (expected != actual) {
    Add(what + " differs:\n" + SideBySide(expected, actual));
  }
}

void Problems::EqualBytes(const std::string& what, const std::string& expected,
                          const std::string& actual) {
  if (expected == actual) return;
  std::vector<std::string> want, got;
  for (const std::string& line : SplitKeepingEnds(expected)) {
    want.push_back(Quoted(line));
  }
  for (const std::string& line : SplitKeepingEnds(actual)) {
    got.push_back(Quoted(line));
  }
  // Nothing at all shows as such, not as an empty table.
  if (want.empty()) want.push_back(Quoted(""));
  if (got.empty()) got.push_back(Quoted(""));
  Add(what + " differs:\n" + SideBySide(want, got));
}

void Problems::ThrowIfAny() const {
  if (problems_.empty()) return;
  std::string headline;
  std::string details;
  for (const std::string& problem : problems_) {
    size_t end = problem.find('\n');
    std::string first = problem.substr(0, end);
    // "a differs:; b differs:" reads as "a differs; b differs:".
    if (!headline.empty() && headline.back() == ':') headline.pop_back();
    headline += (headline.empty() ? "" : "; ") + first;
    if (end != std::string::npos) details += problem.substr(end);
  }
  throw Failure(headline + details);
}

SplitLog SplitHandles(const std::vector<std::string>& log_lines) {
  static const std::regex suffix("^(.*) hwnd=0x([0-9a-f]+)$");
  SplitLog log;
  for (const std::string& line : log_lines) {
    std::smatch match;
    if (!std::regex_match(line, match, suffix)) {
      Fail("unexpected log line: '" + line + "'");
    }
    log.lines.push_back(match[1]);
    log.handles.push_back(
        static_cast<uint32_t>(std::stoul(match[2].str(), nullptr, 16)));
  }
  return log;
}

void CheckCloseOrder(const SplitLog& log, Problems& problems) {
  bool in_run = false;
  uint32_t previous = 0;
  for (size_t i = 0; i < log.lines.size(); ++i) {
    const std::string& line = log.lines[i];
    if (line.ends_with(" answered")) continue;
    if (!line.ends_with(" WM_CLOSE")) {
      in_run = false;
      continue;
    }
    if (in_run && log.handles[i] <= previous) {
      char what[160];
      std::snprintf(what, sizeof what, " (handle %#x) after one to handle %#x",
                    log.handles[i], previous);
      problems.Add("close request to " + line + what);
      return;
    }
    in_run = true;
    previous = log.handles[i];
  }
}

std::vector<std::string> ParseReadyLine(const std::string& line) {
  static const std::regex ready("^ready handles=(\\S*) listing=(\\S*)$");
  std::smatch match;
  if (!std::regex_match(line, match, ready)) {
    Fail("unexpected ready line: '" + line + "'");
  }
  auto labels = [](const std::string& list) {
    std::vector<std::string> split;
    size_t start = 0;
    while (!list.empty() && start <= list.size()) {
      size_t end = std::min(list.find(',', start), list.size());
      split.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return split;
  };
  std::vector<std::string> handle_order = labels(match[1]);
  std::vector<std::string> listing = labels(match[2]);
  if (listing.size() > 1 && listing == handle_order) {
    Fail("the window system lists the forms in handle order: " + line);
  }
  return handle_order;
}

std::vector<std::vector<std::string>> ResumedTails(
    const std::vector<std::string>& scan, const std::string& close) {
  static const std::regex text_read(" WM_GETTEXT \\d+$");
  std::vector<std::vector<std::string>> tails;
  for (size_t cut = 0; cut <= scan.size(); ++cut) {
    tails.emplace_back(scan.begin() + static_cast<ptrdiff_t>(cut), scan.end());
    if (cut < scan.size() && std::regex_search(scan[cut], text_read)) {
      std::vector<std::string> skipped = {
          scan[cut].substr(0, scan[cut].rfind(' ') + 1) + "1"};
      skipped.insert(skipped.end(),
                     scan.begin() + static_cast<ptrdiff_t>(cut) + 1,
                     scan.end());
      tails.push_back(std::move(skipped));
    }
  }
  std::vector<std::vector<std::string>> resumed;
  for (const std::vector<std::string>& tail : tails) {
    for (int whole = 0; whole < 4; ++whole) {
      std::vector<std::string> lines = tail;
      for (int i = 0; i < whole; ++i) {
        lines.insert(lines.end(), scan.begin(), scan.end());
      }
      lines.push_back(close);
      resumed.push_back(std::move(lines));
    }
  }
  return resumed;
}

int CheckChurnOutput(const ToolResult& tool, Problems& problems) {
  static const std::regex count_line(
      "^\\d+ WinCron\\(s\\) found - starting to kill\r\n$");
  problems.Equal("exit status", {"0"}, {Status(tool.status)});
  problems.EqualBytes("standard error", "", tool.stderr_bytes);
  std::vector<std::string> lines = SplitKeepingEnds(tool.stdout_bytes);
  bool only_counts =
      !lines.empty() &&
      std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
        return std::regex_match(line, count_line);
      });
  if (!only_counts) {
    std::string shown;
    for (const std::string& line : lines) shown += "\n" + Quoted(line);
    problems.Add("not count lines only:" +
                 (shown.empty() ? " nothing" : shown));
  }
  return static_cast<int>(lines.size());
}

std::string CheckChurnLog(const std::vector<std::string>& log) {
  static const std::regex message_line(
      "^([^ .]+)\\S* (\\S+)( \\d+)?( answered)? hwnd=0x[0-9a-f]+$");
  static const std::regex churn_over("^churn over forms=(\\S+) reused=(\\d+)$");
  std::vector<size_t> over;
  for (size_t i = 0; i < log.size(); ++i) {
    if (std::regex_match(log[i], churn_over)) over.push_back(i);
  }
  if (over.size() != 1) {
    Fail(std::to_string(over.size()) + " churn-over lines in the log");
  }
  std::smatch over_match;
  std::regex_match(log[over[0]], over_match, churn_over);
  std::set<std::string> closed_after, clicks_during;
  for (size_t i = 0; i < log.size(); ++i) {
    if (i == over[0]) continue;
    std::smatch match;
    if (!std::regex_match(log[i], match, message_line)) {
      Fail("unexpected log line: '" + log[i] + "'");
    }
    std::string form = match[1];
    std::string message = match[2];
    if (form.starts_with("decoy"))
      Fail("a decoy received a message: " + log[i]);
    if (i > over[0] && message == "WM_CLOSE") closed_after.insert(form);
    if (i < over[0] && message == "BM_CLICK") {
      std::string control = log[i].substr(0, log[i].find(' '));
      clicks_during.insert(control.substr(control.rfind('.') + 1));
    }
  }
  std::string not_closed;
  std::string forms_left = over_match[1];
  for (size_t start = 0; start <= forms_left.size();) {
    size_t end = std::min(forms_left.find(',', start), forms_left.size());
    std::string form = forms_left.substr(start, end - start);
    if (!closed_after.contains(form)) not_closed += " " + form;
    start = end + 1;
  }
  if (!not_closed.empty()) {
    Fail("left by the churn, never closed:" + not_closed);
  }
  for (const char* button : {"destroy-own", "destroy-next"}) {
    if (!clicks_during.contains(button)) {
      Fail(std::string("no click on ") + button + " during the churn");
    }
  }
  if (over_match[2] == "0") Fail("no handle-table slot was reused");
  return std::to_string(log.size() - 1) + " messages, " + over_match[2].str() +
         " slots reused";
}

bool IsKnownFault(const std::string& line) {
  static const std::regex known(
      "^sample: WM_CREATE of \\S+ \\(ThunderRT6TextBox\\) ended early$");
  return std::regex_match(line, known);
}

void JudgeOneSample(const Case& test_case, const Setting& setting,
                    const OneSampleRecord& record) {
  std::vector<std::string> handle_order = ParseReadyLine(record.ready_line);
  Problems problems;
  // Standard error first: it tells why a launch failed.
  problems.EqualBytes("standard error", ExpectedStderr(test_case),
                      record.tool.stderr_bytes);
  problems.Equal("exit status", {Status(test_case.status)},
                 {Status(record.tool.status)});
  if (test_case.output == Output::kPipe) {
    problems.EqualBytes("standard output", ExpectedStdout(test_case),
                        record.tool.stdout_bytes);
  }
  SplitLog split = SplitHandles(record.log);
  CheckCloseOrder(split, problems);
  problems.Equal("message log", ExpectedLog(test_case, handle_order, setting),
                 split.lines);
  if (JudgeSampleOutput(record.sample_output, setting, problems) == 0 &&
      test_case.scenario.ends_with("-faulting")) {
    problems.Add("no text box of the sample faulted in its WM_CREATE");
  }
  problems.ThrowIfAny();
}

void JudgeTwoCopies(const Case& test_case, const Setting& setting,
                    const TwoCopiesRecord& record) {
  Problems problems;
  problems.EqualBytes("standard error", "", record.tool.stderr_bytes);
  problems.Equal("exit status", {"0"}, {Status(record.tool.status)});
  // The hung form stays for a pass or more, counted alone.
  std::vector<std::string> lines = SplitKeepingEnds(record.tool.stdout_bytes);
  std::string expected = CountLine(2) + "\r\n";
  for (size_t pass = 1; pass < std::max<size_t>(lines.size(), 2); ++pass) {
    expected += CountLine(1) + "\r\n";
  }
  problems.EqualBytes("standard output", expected, record.tool.stdout_bytes);
  std::vector<std::string> scan = FormScan(test_case.scenario, "jobs", setting);
  std::vector<std::string> healthy_log = scan;
  healthy_log.insert(healthy_log.end(), scan.begin(), scan.end());
  healthy_log.emplace_back("jobs WM_CLOSE");
  problems.Equal("healthy copy's message log", healthy_log,
                 SplitHandles(record.healthy_log).lines);
  std::vector<std::string> hung_log = SplitHandles(record.hung_log).lines;
  std::vector<std::string> woke(
      hung_log.begin(),
      hung_log.begin() + std::min<ptrdiff_t>(2, hung_log.size()));
  problems.Equal("hung copy's log, to its waking", {kHangStarted, kHangOver},
                 woke);
  std::vector<std::string> resumed(hung_log.begin() + woke.size(),
                                   hung_log.end());
  std::vector<std::vector<std::string>> tails =
      ResumedTails(scan, "jobs WM_CLOSE");
  if (std::find(tails.begin(), tails.end(), resumed) == tails.end()) {
    std::string shown;
    for (const std::string& line : resumed) shown += line + "\n";
    problems.Add("hung copy's messages after waking are no rest of a pass:" +
                 Indented(shown));
  }
  JudgeSampleOutput(record.sample_output, setting, problems);
  problems.ThrowIfAny();
}

std::string JudgeChurn(const Setting& setting, const ChurnRecord& record) {
  Problems problems;
  int passes = CheckChurnOutput(record.tool, problems);
  JudgeSampleOutput(record.sample_output, setting, problems);
  problems.ThrowIfAny();
  return std::to_string(passes) + " passes, " + CheckChurnLog(record.log);
}

std::string SummaryLine(const Tally& tally) {
  return std::to_string(tally.passed) + " passed, " +
         std::to_string(tally.failed) + " failed, " +
         std::to_string(tally.not_run) + " not run" +
         (tally.skipped > 0 ? ", " + std::to_string(tally.skipped) + " skipped"
                            : "");
}

int ExitStatus(const Tally& tally) {
  if (tally.failed > 0) return 1;
  if (tally.not_run > 0 || tally.passed == 0) return kNotRunStatus;
  return 0;
}

std::string ResultLine(const std::string& tag, const std::string& name,
                       const std::string& what) {
  if (what.empty()) return tag + " " + name;
  size_t end = what.find('\n');
  return tag + " " + name + ": " + what.substr(0, end) +
         (end == std::string::npos ? "" : Indented(what.substr(end + 1)));
}
