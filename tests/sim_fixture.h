// Shared pieces of the tests that run on the simulated desktop only.
#ifndef QUENDERFALL_TESTS_SIM_FIXTURE_H_
#define QUENDERFALL_TESTS_SIM_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.h"
#include "winsys/simulated_desktop.h"

// Starts every test on an empty desktop with an empty log, where sleeping
// only advances the desktop's clock.
class SimDesktopTest : public testing::Test {
 protected:
  SimDesktopTest() : desktop_(winsys::SimulatedDesktop::Get()) {
    desktop_.set_virtual_time(true);
    desktop_.Reset();
  }
  ~SimDesktopTest() override { desktop_.Reset(); }

  winsys::SimulatedDesktop& desktop_;
};

// Puts the tool's output lines into the desktop's log, where they stand in
// order with everything else the tool did.
class RecordedOutput : public runtime::LineOutput {
 public:
  bool WriteLine(std::string_view line) override {
    winsys::SimulatedDesktop::Get().Record("stdout " + std::string(line));
    return true;
  }
};

// Writes a number of lines, then fails every write, as a disk that fills up
// during the run. Lines that could not be written are logged as "failed".
class OutputFailingAfter : public runtime::LineOutput {
 public:
  explicit OutputFailingAfter(int lines) : lines_left_(lines) {}
  bool WriteLine(std::string_view line) override {
    bool written = lines_left_-- > 0;
    winsys::SimulatedDesktop::Get().Record((written ? "stdout " : "failed ") +
                                           std::string(line));
    return written;
  }

 private:
  int lines_left_;
};

// Compares a whole log with the expected one and, on a mismatch, shows the
// two side by side.
testing::AssertionResult LogsMatch(const std::vector<std::string>& expected,
                                   const std::vector<std::string>& actual);

#endif  // QUENDERFALL_TESTS_SIM_FIXTURE_H_
