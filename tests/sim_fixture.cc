/*
 * Compares two logs and, when they differ, builds a table that pairs entries by position, so one
 * missing entry can mark the rows after it as well.
 */
#include "tests/sim_fixture.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

testing::AssertionResult LogsMatch(const std::vector<std::string>& expected,
                                   const std::vector<std::string>& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  std::ostringstream table;
  table << "\n    " << std::left << std::setw(44) << "expected"
        << "actual\n";
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    std::string want = i < expected.size() ? expected[i] : "-";
    std::string got = i < actual.size() ? actual[i] : "-";
    // setw covers one item only, so each row sets it again.
    table << (want == got ? "    " : "!!  ") << std::setw(44) << want << got
          << "\n";
  }
  return testing::AssertionFailure() << table.str();
}
