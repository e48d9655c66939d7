// Builds windows for a test on whichever window system the test binary runs
// on: the simulated desktop on the host, real windows under Windows or Wine.
// Tests written against it only use what both can do.
#ifndef QUENDERFALL_TESTS_DESKTOP_BUILDER_H_
#define QUENDERFALL_TESTS_DESKTOP_BUILDER_H_

#include <string>
#include <vector>

#include "winsys/window_system.h"

class DesktopBuilder {
 public:
  DesktopBuilder() = default;
  // Destroys every window it built.
  ~DesktopBuilder();
  DesktopBuilder(const DesktopBuilder&) = delete;
  DesktopBuilder& operator=(const DesktopBuilder&) = delete;

  // A top-level window, owned by `owner` when it is not 0.
  winsys::Handle TopLevel(const std::string& text,
                          const std::string& window_class,
                          winsys::Handle owner = 0);
  // A child window of `parent`, listed after the parent's earlier children.
  winsys::Handle Child(winsys::Handle parent, const std::string& text,
                       const std::string& window_class);
  // Puts a check box built by Child into its checked state.
  void Check(winsys::Handle check_box);

 private:
  std::vector<winsys::Handle> built_;
};

#endif  // QUENDERFALL_TESTS_DESKTOP_BUILDER_H_
