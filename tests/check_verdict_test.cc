// How the acceptance check judges a case, against records made up as the
// sample WinCron and the tool write them, and how it reports the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "check/cases.h"
#include "check/verdict.h"
#include "sample_wincron/scenarios.h"
#include "tests/check_fixture.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

constexpr Setting kWindows64 = {64, 64, false};

std::string Joined(const Lines& labels) {
  std::string joined;
  for (const std::string& label : labels) {
    joined += (joined.empty() ? "" : ",") + label;
  }
  return joined;
}

std::string CrLf(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

constexpr char kOutputFailure[] =
    "quenderfall: cannot write to standard output\r\n";
constexpr char kJobsNameFault[] =
    "sample: WM_CREATE of jobs.name (ThunderRT6TextBox) ended early";

// Its forms listed from the second on, as a listing in handle order, which
// the check refuses, never is.
std::string ReadyLine(const Lines& handle_order) {
  Lines listing = handle_order;
  if (!listing.empty()) {
    std::rotate(listing.begin(), listing.begin() + 1, listing.end());
  }
  return "ready handles=" + Joined(handle_order) +
         " listing=" + Joined(listing);
}

// Each line with the handle of the window that got it, as the sample logs
// it: forms ascending in handle order from `first`, 0x40 apart, each form's
// controls just above it.
Lines WithHandles(const Lines& lines, const Lines& handle_order,
                  uint32_t first = 0x10020) {
  std::map<std::string, uint32_t> offsets;
  std::map<std::string, uint32_t> controls;
  Lines logged;
  for (const std::string& line : lines) {
    std::string window = line.substr(0, line.find(' '));
    std::string form = window.substr(0, window.find('.'));
    auto rank = std::find(handle_order.begin(), handle_order.end(), form) -
                handle_order.begin();
    uint32_t handle = first + 0x40 * static_cast<uint32_t>(rank);
    if (window != form) {
      auto found = offsets.find(window);
      if (found == offsets.end()) {
        found = offsets.emplace(window, ++controls[form]).first;
      }
      handle += found->second;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " hwnd=0x%x", handle);
    logged.push_back(line + suffix);
  }
  return logged;
}

// What a sample and the tool that did right leave behind, the forms'
// handles in the order the sample made them.
OneSampleRecord RightRecord(const Case& test_case, const Setting& setting) {
  Lines handle_order = FormsOf(test_case.scenario);
  OneSampleRecord record;
  record.ready_line = ReadyLine(handle_order);
  record.log =
      WithHandles(ExpectedLog(test_case, handle_order, setting), handle_order);
  if (test_case.scenario == "three-forms-faulting" && setting.under_wine) {
    record.sample_output = std::string(kJobsNameFault) + "\r\n";
  }
  record.tool = {
      test_case.status,
      test_case.output == Output::kPipe ? CrLf(test_case.stdout_lines) : "",
      test_case.status != 0 ? kOutputFailure : ""};
  return record;
}

// What a failure showed: its first line, and the rows of its side-by-side
// tables marked as differing, each expected and actual.
struct Shown {
  std::string what;
  std::string headline;
  Rows differing;
};

Shown Judged(const std::function<void()>& judge) {
  try {
    judge();
  } catch (const Failure& failure) {
    Shown shown = {failure.what(), "", {}};
    std::istringstream lines(shown.what);
    std::getline(lines, shown.headline);
    size_t width = std::string::npos;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("   expected")) width = line.find("  actual") - 3;
      if (width == std::string::npos || !line.starts_with("!! ")) continue;
      std::string expected = line.substr(3, width);
      expected.erase(expected.find_last_not_of(' ') + 1);
      shown.differing.emplace_back(
          expected, line.size() > width + 5 ? line.substr(width + 5) : "");
    }
    return shown;
  }
  ADD_FAILURE() << "passed";
  return {};
}

size_t FirstLine(const Lines& log, const std::string& start) {
  return std::find_if(log.begin(), log.end(),
                      [&start](const std::string& line) {
                        return line.starts_with(start + " hwnd=");
                      }) -
         log.begin();
}

TEST(CheckJudgeOneSampleTest, RightRecordPassesInEverySetting) {
  for (const Case& test_case : AllCases()) {
    if (test_case.kind != Kind::kOneSample) continue;
    for (const Setting& setting : kSettings) {
      // Windows reports the fault this case imitates: it never runs there.
      if (test_case.scenario == "three-forms-faulting" && !setting.under_wine)
        continue;
      SCOPED_TRACE(test_case.name + ", " + Describe(setting));
      EXPECT_NO_THROW(
          JudgeOneSample(test_case, setting, RightRecord(test_case, setting)));
    }
  }
}

const char kThree[] = "'3 WinCron(s) found - starting to kill\\r\\n'";
const char kOne[] = "'1 WinCron(s) found - starting to kill\\r\\n'";

TEST(CheckJudgeOneSampleTest, WrongRecordShowsWhatDiffered) {
  struct Wrong {
    const char* what;
    std::function<void(OneSampleRecord&)> spoil;
    std::string headline;
    Rows differing;
  };
  const Wrong kWrongs[] = {
      {"count line changed",
       [](OneSampleRecord& record) { record.tool.stdout_bytes[0] = '2'; },
       "standard output differs:",
       {{kThree, "'2 WinCron(s) found - starting to kill\\r\\n'"}}},
      {"a click left out",
       [](OneSampleRecord& record) {
         auto last = std::find_if(
             record.log.rbegin(), record.log.rend(), [](const auto& line) {
               return line.starts_with("schedule.cancel BM_CLICK ");
             });
         record.log.erase(std::next(last).base());
       },
       // Alone: the rows either side still line up.
       "message log differs:",
       {{"schedule.cancel BM_CLICK", ""}}},
      {"close order reversed",
       [](OneSampleRecord& record) {
         size_t first = FirstLine(record.log, "jobs WM_CLOSE");
         ASSERT_LT(first + 3, record.log.size());
         std::reverse(record.log.begin() + first,
                      record.log.begin() + first + 3);
       },
       "close request to schedule WM_CLOSE (handle 0x10060) after one to "
       "handle 0x100a0; message log differs:",
       {{"jobs WM_CLOSE", ""},
        {"schedule WM_CLOSE", ""},
        {"", "schedule WM_CLOSE"},
        {"", "jobs WM_CLOSE"}}},
      {"wrong exit status",
       [](OneSampleRecord& record) { record.tool.status = 1; },
       "exit status differs:",
       {{"0", "1"}}},
      {"unexpected standard error",
       [](OneSampleRecord& record) {
         record.tool.stderr_bytes = kOutputFailure;
       },
       "standard error differs:",
       {{"''", "'quenderfall: cannot write to standard output\\r\\n'"}}},
      // Every problem at once, standard error first; nothing shows as ''.
      {"nothing written",
       [](OneSampleRecord& record) {
         record.tool = {1, "", kOutputFailure};
       },
       "standard error differs; exit status differs; standard output "
       "differs:",
       {{"''", "'quenderfall: cannot write to standard output\\r\\n'"},
        {"0", "1"},
        {kThree, "''"},
        {kOne, ""},
        {kOne, ""}}},
  };
  const Case& three_forms = CaseNamed("three forms");
  for (const Wrong& wrong : kWrongs) {
    SCOPED_TRACE(wrong.what);
    OneSampleRecord record = RightRecord(three_forms, kWindows64);
    wrong.spoil(record);
    Shown shown =
        Judged([&] { JudgeOneSample(three_forms, kWindows64, record); });
    EXPECT_EQ(shown.headline, wrong.headline) << shown.what;
    EXPECT_EQ(shown.differing, wrong.differing) << shown.what;
  }
}

// The ready line's order is what the sample claims; the close order is
// judged by the handles the log shows, answers to slow closes aside.
TEST(CheckJudgeOneSampleTest, CloseOrderIsJudgedByTheLoggedHandles) {
  struct Lied {
    const char* name;
    Lines claimed;
    Lines by_handle;
    const char* what;
  };
  const Lied kLies[] = {
      {"three forms",
       {"jobs", "schedule", "settings"},
       {"settings", "schedule", "jobs"},
       "close request to schedule WM_CLOSE (handle 0x10060) after one to "
       "handle 0x100a0"},
      {"slow close",
       {"slow1", "slow2"},
       {"slow2", "slow1"},
       "close request to slow2 WM_CLOSE (handle 0x10020) after one to handle "
       "0x10060"},
  };
  for (const Lied& lie : kLies) {
    SCOPED_TRACE(lie.name);
    const Case& test_case = CaseNamed(lie.name);
    OneSampleRecord record = RightRecord(test_case, kWindows64);
    record.ready_line = ReadyLine(lie.claimed);
    record.log = WithHandles(ExpectedLog(test_case, lie.claimed, kWindows64),
                             lie.by_handle);
    EXPECT_EQ(
        Judged([&] { JudgeOneSample(test_case, kWindows64, record); }).what,
        lie.what);
  }
}

TEST(CheckJudgeOneSampleTest, RefusesWhatTheSampleDoesNotWrite) {
  struct Unread {
    const char* ready_line;
    Lines log;
    const char* what;
  };
  const Unread kUnread[] = {
      // A listing in handle order would hide which order the tool follows.
      {"ready handles=jobs,schedule,settings listing=jobs,schedule,settings",
       {},
       "the window system lists the forms in handle order: ready "
       "handles=jobs,schedule,settings listing=jobs,schedule,settings"},
      {"ready", {}, "unexpected ready line: 'ready'"},
      {"ready handles=jobs,schedule,settings listing=schedule,settings,jobs",
       {"jobs.run BM_CLICK"},
       "unexpected log line: 'jobs.run BM_CLICK'"},
  };
  const Case& three_forms = CaseNamed("three forms");
  for (const Unread& unread : kUnread) {
    SCOPED_TRACE(unread.ready_line);
    OneSampleRecord record = RightRecord(three_forms, kWindows64);
    record.ready_line = unread.ready_line;
    if (!unread.log.empty()) record.log = unread.log;
    EXPECT_EQ(
        Judged([&] { JudgeOneSample(three_forms, kWindows64, record); }).what,
        unread.what);
  }
}

// Only under Wine is the known fault line allowed: on Windows the fault does
// not happen, so the line is the sample's own fault.
TEST(CheckJudgeOneSampleTest, SampleOutputHoldsOnlyKnownFaultsUnderWine) {
  const std::string kKnown = std::string(kJobsNameFault) + "\r\n";
  const std::string kOther = "sample: cannot make the desktop\r\n";
  const std::string kButtonFault =
      "sample: WM_CREATE of jobs.run (ThunderRT6CommandButton) ended early\n";
  struct Output {
    std::string output;
    const char* wine;  // nullptr: it passes
    const char* windows;
  };
  const Output kOutputs[] = {
      {kKnown, nullptr,
       "the sample wrote on its output:\n    sample: WM_CREATE of jobs.name "
       "(ThunderRT6TextBox) ended early"},
      {kOther,
       "the sample wrote on its output:\n    sample: cannot make the "
       "desktop",
       "the sample wrote on its output:\n    sample: cannot make the "
       "desktop"},
      {kButtonFault,
       "the sample wrote on its output:\n    sample: WM_CREATE of jobs.run "
       "(ThunderRT6CommandButton) ended early",
       "the sample wrote on its output:\n    sample: WM_CREATE of jobs.run "
       "(ThunderRT6CommandButton) ended early"},
      {kKnown + kOther,
       "the sample wrote on its output:\n    sample: cannot "
       "make the desktop",
       "the sample wrote on its output:\n    sample: WM_CREATE of jobs.name "
       "(ThunderRT6TextBox) ended early\n    sample: cannot make the desktop"},
  };
  const Case& three_forms = CaseNamed("three forms");
  for (const Output& output : kOutputs) {
    for (const Setting& setting : kSettings) {
      SCOPED_TRACE(output.output + Describe(setting));
      OneSampleRecord record = RightRecord(three_forms, setting);
      record.sample_output = output.output;
      const char* what = setting.under_wine ? output.wine : output.windows;
      if (what == nullptr) {
        EXPECT_NO_THROW(JudgeOneSample(three_forms, setting, record));
      } else {
        EXPECT_EQ(
            Judged([&] { JudgeOneSample(three_forms, setting, record); }).what,
            what);
      }
    }
  }
}

TEST(CheckJudgeOneSampleTest, FaultingCaseNeedsAFaultUnderWine) {
  const Case& faulting = CaseNamed("three forms, text boxes faulting");
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    OneSampleRecord record = RightRecord(faulting, setting);
    record.sample_output = "";
    EXPECT_EQ(Judged([&] { JudgeOneSample(faulting, setting, record); }).what,
              "no text box of the sample faulted in its WM_CREATE");
    // On Windows a fault line does not count either.
    record.sample_output = std::string(kJobsNameFault) + "\r\n";
    if (!setting.under_wine) {
      EXPECT_THROW(JudgeOneSample(faulting, setting, record), Failure);
    }
  }
}

// The one form of two-copies, as a scan finds it.
Lines HungScan(const Setting& setting) {
  if (setting.under_wine) {
    return {"jobs.run BM_CLICK", "jobs.log BM_GETSTATE",
            "jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 8",
            "jobs.name WM_GETTEXT 8"};
  }
  return {"jobs.run BM_CLICK", "jobs.log BM_GETSTATE",
          "jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 8"};
}

Lines Plus(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The healthy copy scanned twice and closed; the hung one, holding the
// lower handle, with what it got once it woke.
TwoCopiesRecord TwoCopies(const Setting& setting, const Lines& resumed) {
  Lines scan = HungScan(setting);
  TwoCopiesRecord record;
  record.healthy_log =
      WithHandles(Plus(Plus(scan, scan), {"jobs WM_CLOSE"}), {"jobs"}, 0x20020);
  record.hung_log =
      WithHandles(Plus({kHangStarted, kHangOver}, resumed), {"jobs"});
  record.tool = {0,
                 CrLf({"2 WinCron(s) found - starting to kill",
                       "1 WinCron(s) found - starting to kill"}),
                 ""};
  return record;
}

TEST(CheckJudgeTwoCopiesTest, RestOfAPassAfterWakingPasses) {
  const Case& hung = CaseNamed("one copy hung");
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    TwoCopiesRecord record =
        TwoCopies(setting, Plus(HungScan(setting), {"jobs WM_CLOSE"}));
    EXPECT_NO_THROW(JudgeTwoCopies(hung, setting, record));
  }
  const Lines scan = HungScan(kWindows64);
  const Lines kResumed[] = {
      // Its length query skipped, the read is of 1 character.
      {"jobs.name WM_GETTEXT 1", "jobs WM_CLOSE"},
      {"jobs.name WM_GETTEXT 8", "jobs WM_CLOSE"},
      {"jobs WM_CLOSE"},
      Plus(Plus(Plus(Plus({"jobs.log BM_GETSTATE", "jobs.name WM_GETTEXTLENGTH",
                           "jobs.name WM_GETTEXT 8"},
                          scan),
                     scan),
                scan),
           {"jobs WM_CLOSE"}),
  };
  for (const Lines& resumed : kResumed) {
    SCOPED_TRACE(resumed.front());
    TwoCopiesRecord record = TwoCopies(kWindows64, resumed);
    // A pass more, counted alone, as the hung form stayed for it.
    record.tool.stdout_bytes += "1 WinCron(s) found - starting to kill\r\n";
    EXPECT_NO_THROW(JudgeTwoCopies(hung, kWindows64, record));
  }
}

TEST(CheckJudgeTwoCopiesTest, MessageSkippedWhileHungArrivingLateFails) {
  struct Late {
    Lines resumed;
    const char* what;
  };
  const Late kLate[] = {
      {{"jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 1",
        "jobs WM_CLOSE"},
       "hung copy's messages after waking are no rest of a pass:\n"
       "    jobs.name WM_GETTEXTLENGTH\n    jobs.name WM_GETTEXT 1\n"
       "    jobs WM_CLOSE"},
      {{"jobs.run BM_CLICK", "jobs WM_CLOSE"},
       "hung copy's messages after waking are no rest of a pass:\n"
       "    jobs.run BM_CLICK\n    jobs WM_CLOSE"},
      {{"jobs.name WM_GETTEXT 8"},
       "hung copy's messages after waking are no rest of a pass:\n"
       "    jobs.name WM_GETTEXT 8"},
  };
  const Case& hung = CaseNamed("one copy hung");
  for (const Late& late : kLate) {
    SCOPED_TRACE(late.resumed.front());
    TwoCopiesRecord record = TwoCopies(kWindows64, late.resumed);
    EXPECT_EQ(Judged([&] { JudgeTwoCopies(hung, kWindows64, record); }).what,
              late.what);
  }
}

TEST(CheckJudgeTwoCopiesTest, WrongOutputOrEitherCopysLogFails) {
  const Case& hung = CaseNamed("one copy hung");
  // After the first pass the hung form is counted alone.
  TwoCopiesRecord recounted = TwoCopies(kWindows64, {"jobs WM_CLOSE"});
  recounted.tool.stdout_bytes = CrLf({"2 WinCron(s) found - starting to kill",
                                      "2 WinCron(s) found - starting to kill"});
  Shown shown = Judged([&] { JudgeTwoCopies(hung, kWindows64, recounted); });
  EXPECT_EQ(shown.headline, "standard output differs:");
  EXPECT_EQ(shown.differing,
            (Rows{{kOne, "'2 WinCron(s) found - starting to kill\\r\\n'"}}));

  TwoCopiesRecord unclosed = TwoCopies(kWindows64, {"jobs WM_CLOSE"});
  unclosed.healthy_log.pop_back();
  shown = Judged([&] { JudgeTwoCopies(hung, kWindows64, unclosed); });
  EXPECT_EQ(shown.headline, "healthy copy's message log differs:");
  EXPECT_EQ(shown.differing, (Rows{{"jobs WM_CLOSE", ""}}));

  TwoCopiesRecord never_hung = TwoCopies(kWindows64, {"jobs WM_CLOSE"});
  never_hung.hung_log.erase(never_hung.hung_log.begin(),
                            never_hung.hung_log.begin() + 2);
  shown = Judged([&] { JudgeTwoCopies(hung, kWindows64, never_hung); });
  EXPECT_TRUE(
      shown.headline.starts_with("hung copy's log, to its waking differs;"))
      << shown.what;
  EXPECT_EQ(shown.differing,
            (Rows{{kHangStarted, "jobs WM_CLOSE"}, {kHangOver, ""}}));
}

// A churn run: clicks that destroy forms while it runs, the forms it left
// closed after it.
ChurnRecord Churn() {
  return {{"form1.run BM_CLICK hwnd=0x10021",
           "form1.destroy-own BM_CLICK hwnd=0x10023",
           "form2.run BM_CLICK hwnd=0x10061",
           "form2.name WM_GETTEXTLENGTH hwnd=0x10062",
           "form2.name WM_GETTEXT 8 hwnd=0x10062",
           "form2.destroy-next BM_CLICK hwnd=0x10063",
           "churn over forms=form31,form40 reused=512",
           "form31.run BM_CLICK hwnd=0x10421", "form31 WM_CLOSE hwnd=0x10420",
           "form40 WM_CLOSE hwnd=0x10460"},
          "",
          {0,
           CrLf({"2 WinCron(s) found - starting to kill",
                 "5 WinCron(s) found - starting to kill",
                 "2 WinCron(s) found - starting to kill"}),
           ""}};
}

TEST(CheckJudgeChurnTest, RightRunSaysPassesMessagesAndReusedSlots) {
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    EXPECT_EQ(JudgeChurn(setting, Churn()),
              "3 passes, 9 messages, 512 slots reused");
  }
}

TEST(CheckJudgeChurnTest, WrongRunFails) {
  auto at = [](std::vector<std::string>& log, const std::string& start) {
    return std::find_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.starts_with(start);
    });
  };
  struct Wrong {
    const char* what;
    std::function<void(ChurnRecord&)> spoil;
  };
  const Wrong kWrongs[] = {
      {"a decoy received a message: decoy3.ok BM_CLICK hwnd=0x10501",
       [&](ChurnRecord& record) {
         record.log.insert(at(record.log, "churn over"),
                           "decoy3.ok BM_CLICK hwnd=0x10501");
       }},
      {"left by the churn, never closed: form40",
       [&](ChurnRecord& record) {
         record.log.erase(at(record.log, "form40"));
       }},
      // A close request before the churn ended does not close what it left.
      {"left by the churn, never closed: form40",
       [&](ChurnRecord& record) {
         record.log.erase(at(record.log, "form40"));
         record.log.insert(at(record.log, "churn over"),
                           "form40 WM_CLOSE hwnd=0x10460");
       }},
      {"no click on destroy-next during the churn",
       [&](ChurnRecord& record) {
         record.log.erase(at(record.log, "form2.destroy-next"));
       }},
      {"no handle-table slot was reused",
       [&](ChurnRecord& record) {
         *at(record.log, "churn over") = "churn over forms=form31 reused=0";
       }},
      {"0 churn-over lines in the log",
       [&](ChurnRecord& record) {
         record.log.erase(at(record.log, "churn over"));
       }},
      {"not count lines only:\n'1 WinCron(s) found - starting to kill\\r\\n'\n"
       "'oops\\r\\n'",
       [](ChurnRecord& record) {
         record.tool.stdout_bytes =
             "1 WinCron(s) found - starting to kill\r\noops\r\n";
       }},
      {"exit status differs:\n   expected  actual\n!! 0         1",
       [](ChurnRecord& record) { record.tool.status = 1; }},
  };
  for (const Wrong& wrong : kWrongs) {
    SCOPED_TRACE(wrong.what);
    ChurnRecord record = Churn();
    wrong.spoil(record);
    EXPECT_EQ(Judged([&] { JudgeChurn(kWindows64, record); }).what, wrong.what);
  }
}

// Rows line up where the two agree, so a row left out marks itself alone;
// logs too long to line up cheaply are compared row by row.
TEST(CheckSideBySideTest, RowsLineUpWhereTheyAgree) {
  for (size_t rows : {size_t{40}, size_t{2100}}) {
    SCOPED_TRACE(rows);
    Lines expected;
    for (size_t i = 0; i < rows; ++i) expected.push_back(std::to_string(i));
    Lines actual = expected;
    actual.erase(actual.end() - 3);
    Shown shown = Judged([&] {
      Problems problems;
      problems.Equal("log", expected, actual);
      problems.ThrowIfAny();
    });
    Rows aligned = {{std::to_string(rows - 3), ""}};
    Rows row_by_row = {{std::to_string(rows - 3), std::to_string(rows - 2)},
                       {std::to_string(rows - 2), std::to_string(rows - 1)},
                       {std::to_string(rows - 1), ""}};
    EXPECT_EQ(shown.differing, rows < 2000 ? aligned : row_by_row);
  }
}

TEST(CheckOutcomeTest, SummaryAndExitStatus) {
  struct Outcome {
    Tally tally;
    const char* summary;
    int status;
  };
  const Outcome kOutcomes[] = {
      {{.passed = 7}, "7 passed, 0 failed, 0 not run", 0},
      {{.passed = 6, .failed = 1}, "6 passed, 1 failed, 0 not run", 1},
      {{.passed = 6, .not_run = 1}, "6 passed, 0 failed, 1 not run", 3},
      {{}, "0 passed, 0 failed, 0 not run", 3},
      {{.not_run = 4}, "0 passed, 0 failed, 4 not run", 3},
      {{.passed = 5, .failed = 2, .not_run = 3},
       "5 passed, 2 failed, 3 not run",
       1},
      // On Windows, the cases for Wine only.
      {{.passed = 25, .skipped = 2},
       "25 passed, 0 failed, 0 not run, 2 skipped",
       0},
  };
  for (const Outcome& outcome : kOutcomes) {
    SCOPED_TRACE(outcome.summary);
    EXPECT_EQ(SummaryLine(outcome.tally), outcome.summary);
    EXPECT_EQ(ExitStatus(outcome.tally), outcome.status);
  }
}

TEST(CheckOutcomeTest, ResultLineIndentsWhatFollowsItsFirstLine) {
  EXPECT_EQ(ResultLine("PASS", "no form (64-bit tool, 64-bit sample)", ""),
            "PASS no form (64-bit tool, 64-bit sample)");
  EXPECT_EQ(ResultLine("NOT RUN", "quiet", "cannot start on_desktop.exe"),
            "NOT RUN quiet: cannot start on_desktop.exe");
  EXPECT_EQ(ResultLine("FAIL", "quiet",
                       "exit status differs:\n   expected  actual\n"
                       "!! 0         1"),
            "FAIL quiet: exit status differs:\n"
            "       expected  actual\n"
            "    !! 0         1");
}

}  // namespace
