// What the acceptance check expects of each case, in every setting it runs
// in: the message logs, the scenarios' tables they come from, and the notes
// after a case's name. The logs are written out here as the sample would log
// them, so that a change to a table or to how rows are narrowed shows.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/cases.h"
#include "check/evidence.h"
#include "sample_wincron/scenarios.h"
#include "tests/check_fixture.h"

namespace {

constexpr Setting kWindows64 = {64, 64, false};
constexpr Setting kWine64 = {64, 64, true};

Lines Concat(const std::vector<Lines>& blocks) {
  Lines lines;
  for (const Lines& block : blocks) {
    lines.insert(lines.end(), block.begin(), block.end());
  }
  return lines;
}

TEST(CheckExpectedLogTest, EveryCaseHasALogAndNoteInEverySetting) {
  for (const Case& test_case : AllCases()) {
    for (const Setting& setting : kSettings) {
      SCOPED_TRACE(test_case.name + ", " + Describe(setting));
      if (test_case.kind == Kind::kOneSample && !test_case.steps.empty()) {
        EXPECT_NO_THROW(
            ExpectedLog(test_case, FormsOf(test_case.scenario), setting));
      }
      // Every fact a case rests on has its evidence, or the case's note
      // cannot be written.
      EXPECT_NO_THROW({
        for (Fact fact : FactsOf(test_case)) EvidenceOf(fact);
      });
      EXPECT_NO_THROW(CaseNote(test_case, setting));
    }
  }
}

TEST(CheckExpectedLogTest, EveryFactHasEvidence) {
  for (Fact fact : {Fact::kNoTextReadForLength, Fact::kAnswerCrossesBitness,
                    Fact::kAnswerWhole64Bit, Fact::kChildOrder,
                    Fact::kWindowTextSendsNothing, Fact::kClickOnInactiveForm,
                    Fact::kRaisedToTop, Fact::kNotRespondingAfter5s,
                    Fact::kPipeNobodyReads, Fact::kNoPartialPipeWrite}) {
    SCOPED_TRACE(static_cast<int>(fact));
    EXPECT_NO_THROW(EvidenceOf(fact));
  }
  EXPECT_THROW(EvidenceOf(Fact::kNone), std::out_of_range);
}

// The forms of three-forms as one scan finds them. Under Wine each length
// query brings Wine's own read of the text, of the same size, first.
const Lines kJobsScan = {
    "jobs.run BM_CLICK",          "jobs.seven BM_CLICK",
    "jobs.log BM_GETSTATE",       "jobs.noupdate BM_GETSTATE",
    "jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 4",
    "jobs.note WM_GETTEXTLENGTH", "jobs.note WM_GETTEXT 1",
};
const Lines kJobsScanWine = {
    "jobs.run BM_CLICK",          "jobs.seven BM_CLICK",
    "jobs.log BM_GETSTATE",       "jobs.noupdate BM_GETSTATE",
    "jobs.name WM_GETTEXTLENGTH", "jobs.name WM_GETTEXT 4",
    "jobs.name WM_GETTEXT 4",     "jobs.note WM_GETTEXTLENGTH",
    "jobs.note WM_GETTEXT 1",     "jobs.note WM_GETTEXT 1",
};
const Lines kScheduleScan = {"schedule.ok BM_CLICK",
                             "schedule.cancel BM_CLICK"};
const Lines kSettingsScan = {"settings.path WM_GETTEXTLENGTH",
                             "settings.path WM_GETTEXT 4",
                             "settings.continue BM_GETSTATE"};
const Lines kSettingsScanWine = {
    "settings.path WM_GETTEXTLENGTH", "settings.path WM_GETTEXT 4",
    "settings.path WM_GETTEXT 4", "settings.continue BM_GETSTATE"};

// Two scans and a close of all three; schedule refuses twice, so two more
// passes of its own; the last scan after the wait finds nothing.
Lines ThreeFormsRun(const Lines& jobs, const Lines& settings) {
  return Concat({jobs,
                 kScheduleScan,
                 settings,
                 jobs,
                 kScheduleScan,
                 settings,
                 {"jobs WM_CLOSE", "schedule WM_CLOSE", "settings WM_CLOSE"},
                 kScheduleScan,
                 kScheduleScan,
                 kScheduleScan,
                 {"schedule WM_CLOSE"},
                 kScheduleScan,
                 kScheduleScan,
                 kScheduleScan,
                 {"schedule WM_CLOSE"}});
}

TEST(CheckExpectedLogTest, ThreeFormsWholeRun) {
  const Lines windows = ThreeFormsRun(kJobsScan, kSettingsScan);
  const Lines wine = ThreeFormsRun(kJobsScanWine, kSettingsScanWine);
  // No row of three-forms depends on the programs' bitness.
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    EXPECT_EQ(ExpectedLog(CaseNamed("three forms"),
                          {"jobs", "schedule", "settings"}, setting),
              setting.under_wine ? wine : windows);
  }
}

TEST(CheckExpectedLogTest, FormsAreWorkedAndClosedInTheHandleOrderGiven) {
  const Lines log = ExpectedLog(CaseNamed("three forms"),
                                {"settings", "jobs", "schedule"}, kWindows64);
  const Lines first_pass =
      Concat({kSettingsScan,
              kJobsScan,
              kScheduleScan,
              kSettingsScan,
              kJobsScan,
              kScheduleScan,
              {"settings WM_CLOSE", "jobs WM_CLOSE", "schedule WM_CLOSE"}});
  ASSERT_GE(log.size(), first_pass.size());
  EXPECT_EQ(Lines(log.begin(), log.begin() + first_pass.size()), first_pass);

  EXPECT_EQ(
      ExpectedLog(CaseNamed("slow close"), {"slow2", "slow1"}, kWine64),
      (Lines{"slow2.ok BM_CLICK", "slow1.ok BM_CLICK", "slow2.ok BM_CLICK",
             "slow1.ok BM_CLICK", "slow2 WM_CLOSE", "slow2 WM_CLOSE answered",
             "slow1 WM_CLOSE", "slow1 WM_CLOSE answered"}));
}

// Each close request waits for the answer before the next goes out.
TEST(CheckExpectedLogTest, SlowCloseLogsEachAnswer) {
  const Lines expected = {"slow1.ok BM_CLICK", "slow2.ok BM_CLICK",
                          "slow1.ok BM_CLICK", "slow2.ok BM_CLICK",
                          "slow1 WM_CLOSE",    "slow1 WM_CLOSE answered",
                          "slow2 WM_CLOSE",    "slow2 WM_CLOSE answered"};
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    EXPECT_EQ(ExpectedLog(CaseNamed("slow close"), {"slow1", "slow2"}, setting),
              expected);
  }
}

// The click's question box comes and goes before the click is answered and
// the next button clicked.
TEST(CheckExpectedLogTest, DialogClickAnswersAfterTheQuestion) {
  const Lines scan = {"ask.run BM_CLICK",       "ask question shown",
                      "ask question dismissed", "ask.run BM_CLICK answered",
                      "ask.after BM_CLICK",     "ask.name WM_GETTEXTLENGTH",
                      "ask.name WM_GETTEXT 8"};
  const Lines scan_wine = {
      "ask.run BM_CLICK",       "ask question shown",
      "ask question dismissed", "ask.run BM_CLICK answered",
      "ask.after BM_CLICK",     "ask.name WM_GETTEXTLENGTH",
      "ask.name WM_GETTEXT 8",  "ask.name WM_GETTEXT 8"};
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(Describe(setting));
    const Lines& one = setting.under_wine ? scan_wine : scan;
    EXPECT_EQ(ExpectedLog(CaseNamed("dialog click"), {"ask"}, setting),
              Concat({one, one, {"ask WM_CLOSE"}}));
  }
}

// hostile-lengths's boxes all hold "nightly" (7 characters) and answer the
// length query with -1, INT32_MIN, 2^32 - 1, 2^32 + 3, -(2^32) + 3 and
// 2^20 + 5. The tool reads length + 1 characters, 1 for a negative length,
// at most 1,048,577.
//
// Windows, both 64-bit: every answer arrives whole; 2^32 - 1, 2^32 + 3 and
// 2^20 + 5 are past the limit, -(2^32) + 3 is negative.
const Lines kHostileWindows64 = {
    "hostile.minus-one WM_GETTEXTLENGTH",
    "hostile.minus-one WM_GETTEXT 1",
    "hostile.int-min WM_GETTEXTLENGTH",
    "hostile.int-min WM_GETTEXT 1",
    "hostile.uint-max WM_GETTEXTLENGTH",
    "hostile.uint-max WM_GETTEXT 1048577",
    "hostile.wide WM_GETTEXTLENGTH",
    "hostile.wide WM_GETTEXT 1048577",
    "hostile.wide-negative WM_GETTEXTLENGTH",
    "hostile.wide-negative WM_GETTEXT 1",
    "hostile.over-limit WM_GETTEXTLENGTH",
    "hostile.over-limit WM_GETTEXT 1048577",
};
// Windows, a 32-bit sample or tool: the answer crosses as 32 bits, either
// way the same: 2^32 - 1 is -1, 2^32 + 3 and -(2^32) + 3 are 3.
const Lines kHostileWindows32 = {
    "hostile.minus-one WM_GETTEXTLENGTH",
    "hostile.minus-one WM_GETTEXT 1",
    "hostile.int-min WM_GETTEXTLENGTH",
    "hostile.int-min WM_GETTEXT 1",
    "hostile.uint-max WM_GETTEXTLENGTH",
    "hostile.uint-max WM_GETTEXT 1",
    "hostile.wide WM_GETTEXTLENGTH",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide-negative WM_GETTEXTLENGTH",
    "hostile.wide-negative WM_GETTEXT 4",
    "hostile.over-limit WM_GETTEXTLENGTH",
    "hostile.over-limit WM_GETTEXT 1048577",
};
// Wine, both 64-bit: an answer of 0 or more is read by Wine first, with
// length + 1 cut to 32 bits (2^32 - 1 reads 0, 2^32 + 3 reads 4, 2^20 + 5
// reads 1,048,582), and the tool reads what Wine got plus 1. Negative
// answers are handed on whole.
const Lines kHostileWine64 = {
    "hostile.minus-one WM_GETTEXTLENGTH",
    "hostile.minus-one WM_GETTEXT 1",
    "hostile.int-min WM_GETTEXTLENGTH",
    "hostile.int-min WM_GETTEXT 1",
    "hostile.uint-max WM_GETTEXTLENGTH",
    "hostile.uint-max WM_GETTEXT 0",
    "hostile.uint-max WM_GETTEXT 1",
    "hostile.wide WM_GETTEXTLENGTH",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide-negative WM_GETTEXTLENGTH",
    "hostile.wide-negative WM_GETTEXT 1",
    "hostile.over-limit WM_GETTEXTLENGTH",
    "hostile.over-limit WM_GETTEXT 1048582",
    "hostile.over-limit WM_GETTEXT 8",
};
// Wine, a 32-bit sample: the answer is cut to 32 bits before Wine looks at
// it, so 2^32 - 1 is -1 (unread), and both 3s are read by Wine.
const Lines kHostileWine32BitSample = {
    "hostile.minus-one WM_GETTEXTLENGTH",
    "hostile.minus-one WM_GETTEXT 1",
    "hostile.int-min WM_GETTEXTLENGTH",
    "hostile.int-min WM_GETTEXT 1",
    "hostile.uint-max WM_GETTEXTLENGTH",
    "hostile.uint-max WM_GETTEXT 1",
    "hostile.wide WM_GETTEXTLENGTH",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide-negative WM_GETTEXTLENGTH",
    "hostile.wide-negative WM_GETTEXT 4",
    "hostile.wide-negative WM_GETTEXT 4",
    "hostile.over-limit WM_GETTEXTLENGTH",
    "hostile.over-limit WM_GETTEXT 1048582",
    "hostile.over-limit WM_GETTEXT 8",
};
// Wine, the 32-bit tool and the 64-bit sample: Wine sees the whole answer,
// as for the 64-bit tool, but -(2^32) + 3, handed on unread, reaches the
// tool cut to 3.
const Lines kHostileWine32BitTool = {
    "hostile.minus-one WM_GETTEXTLENGTH",
    "hostile.minus-one WM_GETTEXT 1",
    "hostile.int-min WM_GETTEXTLENGTH",
    "hostile.int-min WM_GETTEXT 1",
    "hostile.uint-max WM_GETTEXTLENGTH",
    "hostile.uint-max WM_GETTEXT 0",
    "hostile.uint-max WM_GETTEXT 1",
    "hostile.wide WM_GETTEXTLENGTH",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide WM_GETTEXT 4",
    "hostile.wide-negative WM_GETTEXTLENGTH",
    "hostile.wide-negative WM_GETTEXT 4",
    "hostile.over-limit WM_GETTEXTLENGTH",
    "hostile.over-limit WM_GETTEXT 1048582",
    "hostile.over-limit WM_GETTEXT 8",
};

TEST(CheckExpectedLogTest, HostileLengthsScanInEveryPairing) {
  struct Expected {
    Setting setting;
    const Lines& scan;
  };
  const Expected kPairings[] = {
      {{64, 64, false}, kHostileWindows64},
      {{64, 32, false}, kHostileWindows32},
      {{32, 64, false}, kHostileWindows32},
      {{32, 32, false}, kHostileWindows32},
      {{64, 64, true}, kHostileWine64},
      {{64, 32, true}, kHostileWine32BitSample},
      {{32, 64, true}, kHostileWine32BitTool},
      {{32, 32, true}, kHostileWine32BitSample},
  };
  for (const Expected& expected : kPairings) {
    SCOPED_TRACE(Describe(expected.setting));
    EXPECT_EQ(FormScan("hostile-lengths", "hostile", expected.setting),
              expected.scan);
    EXPECT_EQ(ExpectedLog(CaseNamed("hostile lengths"), {"hostile"},
                          expected.setting),
              Concat({expected.scan, expected.scan, {"hostile WM_CLOSE"}}));
  }
}

// A text box that answers its length truly is read with room for its text
// and the terminating null: the row's size stands beside the text it reads.
TEST(CheckScenarioTableTest, TextReadSizeIsTheTextsLengthPlusOne) {
  const char* const kScenarios[] = {
      "three-forms", "three-forms-faulting", "decoys-only",  "many-forms",
      "benchmark",   "slow-close",           "dialog-click", "hostile-lengths",
      "churn",       "two-copies",           "bystander"};
  std::vector<WindowSpec> windows;
  for (const char* name : kScenarios) {
    std::optional<Scenario> scenario = FindScenario(name);
    ASSERT_TRUE(scenario.has_value()) << name;
    for (const auto* group : {&scenario->others, &scenario->forms}) {
      windows.insert(windows.end(), group->begin(), group->end());
    }
  }
  for (int number = 1; number <= 6; ++number) {
    windows.push_back(ChurnForm(number));
    windows.push_back(ChurnDecoy(number));
  }
  std::set<std::string> read_truly;
  for (const WindowSpec& window : windows) {
    for (const auto* table : {&window.scan, &window.close}) {
      for (const Row& row : *table) {
        if (row.message != Message::kGetText) continue;
        SCOPED_TRACE(window.label + "." + row.control);
        const ControlSpec* box = nullptr;
        for (const ControlSpec& control : window.controls) {
          if (control.label == row.control) box = &control;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->window_class, "ThunderRT6TextBox");
        if (box->length_answer.has_value()) continue;
        EXPECT_EQ(row.size, static_cast<int>(box->text.size()) + 1);
        read_truly.insert(window.label + "." + row.control);
      }
    }
  }
  // Not vacuous: these are the boxes that answer truly.
  EXPECT_EQ(read_truly, (std::set<std::string>{"ask.name", "jobs.name",
                                               "jobs.note", "settings.path"}));
}

const char kWineTextReadNote[] =
    "[under Wine: Wine's own text read after each length query, and the "
    "length of what it read handed on]";

TEST(CheckCaseNoteTest, UnderWineNamesWhatWineDoesDifferently) {
  struct Noted {
    const char* name;
    const char* note;
  };
  const Noted kNotes[] = {
      {"three forms", kWineTextReadNote},
      {"hostile lengths", kWineTextReadNote},
      {"dialog click", kWineTextReadNote},
      {"one copy hung", kWineTextReadNote},
      {"standard output full", kWineTextReadNote},
      // What these rest on Wine does as Windows does.
      {"no form", ""},
      {"slow close", ""},
      {"forty-two forms", ""},
      {"help, standard output pipe nobody reads", ""},
      {"help ?", ""},
  };
  // Resting on the text read is not enough: no row of its log differs.
  const Case kNoWineRow = {.name = "made up",
                           .scenario = "three-forms",
                           .facts = {Fact::kNoTextReadForLength}};
  EXPECT_EQ(CaseNote(kNoWineRow, kWine64), "");
  for (const Noted& noted : kNotes) {
    for (const Setting& setting : kSettings) {
      if (!setting.under_wine) continue;
      SCOPED_TRACE(std::string(noted.name) + ", " + Describe(setting));
      EXPECT_EQ(CaseNote(CaseNamed(noted.name), setting), noted.note);
    }
  }
}

TEST(CheckCaseNoteTest, OnWindowsNamesEveryFactNotYetSeen) {
  struct Noted {
    const char* name;
    const char* note;
  };
  const Noted kNotes[] = {
      {"three forms",
       "[not yet seen on Windows: no extra text read; child order; no caption "
       "reads; clicks on inactive forms; raised order]"},
      {"hostile lengths",
       "[not yet seen on Windows: no extra text read; answers across bitness; "
       "whole 64-bit answers; child order; no caption reads; clicks on "
       "inactive forms]"},
      {"slow close",
       "[not yet seen on Windows: child order; no caption reads; clicks on "
       "inactive forms; raised order]"},
      {"one copy hung",
       "[not yet seen on Windows: no extra text read; child order; no caption "
       "reads; clicks on inactive forms; not responding after 5 s]"},
      {"standard output short write",
       "[not yet seen on Windows: no extra text read; child order; no caption "
       "reads; clicks on inactive forms; raised order; no partial pipe "
       "writes]"},
      {"help, standard output pipe nobody reads",
       "[not yet seen on Windows: pipe nobody reads]"},
      {"churn soak",
       "[not yet seen on Windows: child order; no caption reads; clicks on "
       "inactive forms]"},
      {"help ?", ""},
      {"no form", ""},
  };
  for (const Noted& noted : kNotes) {
    for (const Setting& setting : kSettings) {
      if (setting.under_wine) continue;
      SCOPED_TRACE(std::string(noted.name) + ", " + Describe(setting));
      EXPECT_EQ(CaseNote(CaseNamed(noted.name), setting), noted.note);
    }
  }
}

// No run on Windows has shown any fact yet, so every case that rests on one
// says so there, naming each.
TEST(CheckCaseNoteTest, OnWindowsEveryCaseWithFactsHasANote) {
  for (const Evidence& evidence : AllEvidence()) {
    EXPECT_STREQ(evidence.seen_on_windows, "") << evidence.name;
  }
  for (const Case& test_case : AllCases()) {
    SCOPED_TRACE(test_case.name);
    std::string note = CaseNote(test_case, kWindows64);
    std::vector<Fact> facts = FactsOf(test_case);
    if (facts.empty()) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_TRUE(note.starts_with("[not yet seen on Windows: ")) << note;
    for (Fact fact : facts) {
      EXPECT_NE(note.find(EvidenceOf(fact).name), std::string::npos) << note;
    }
  }
}

}  // namespace
