// What the tests of the acceptance check's logic share: the settings, a case
// by name and a scenario's forms.
#ifndef QUENDERFALL_TESTS_CHECK_FIXTURE_H_
#define QUENDERFALL_TESTS_CHECK_FIXTURE_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/cases.h"
#include "sample_wincron/scenarios.h"

using Lines = std::vector<std::string>;

// Every pairing of the tool's and the sample's bitness, on Windows and
// under Wine.
inline constexpr Setting kSettings[] = {
    {64, 64, false}, {64, 32, false}, {32, 64, false}, {32, 32, false},
    {64, 64, true},  {64, 32, true},  {32, 64, true},  {32, 32, true},
};

inline std::string Describe(const Setting& setting) {
  return std::to_string(setting.tool_bits) + "-bit tool, " +
         std::to_string(setting.sample_bits) + "-bit sample, " +
         (setting.under_wine ? "under Wine" : "on Windows");
}

inline const Case& CaseNamed(const std::string& name) {
  const Case* found = FindCase(name);
  if (found == nullptr) throw std::out_of_range("no case " + name);
  return *found;
}

// The forms in the order the sample creates them, which is as good a handle
// order as any.
inline Lines FormsOf(const std::string& scenario) {
  std::optional<Scenario> found = FindScenario(scenario);
  Lines forms;
  for (const WindowSpec& form : found.value().forms) {
    forms.push_back(form.label);
  }
  return forms;
}

#endif  // QUENDERFALL_TESTS_CHECK_FIXTURE_H_
