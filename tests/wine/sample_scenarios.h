// The window trees the sample WinCron app builds, one per scenario name.
// Every member has an initializer, so that a spec names only what matters.
#ifndef QUENDERFALL_TESTS_WINE_SAMPLE_SCENARIOS_H_
#define QUENDERFALL_TESTS_WINE_SAMPLE_SCENARIOS_H_

#include <optional>
#include <string>
#include <vector>

struct ControlSpec {
  std::string label = {};  // logged after the form's label and a dot
  std::string window_class = {};
  std::string text = {};
  std::string container = {};  // label of an earlier control; empty: the form
  bool checked = false;        // check boxes only
};

// A top-level window. Target forms are labelled form1, form2, ... in
// ascending handle order once they exist, so their specs carry no label.
struct WindowSpec {
  std::string label = {};
  std::string window_class = {};
  std::string text = {};
  std::string owner = {};  // label of an earlier top-level window; empty: none
  bool visible = true;
  int closes_to_refuse = 0;
  std::vector<ControlSpec> controls = {};
};

struct Scenario {
  // Owners and windows the tool must leave alone; created first.
  std::vector<WindowSpec> others;
  // Owned by the window labelled "main", whose text is "WinCron".
  std::vector<WindowSpec> forms;
  // Form numbers from the top of the Z-order down, which is the order
  // window listings deliver them in.
  std::vector<int> listing;
};

std::optional<Scenario> FindScenario(const std::string& name);

#endif  // QUENDERFALL_TESTS_WINE_SAMPLE_SCENARIOS_H_
