// DesktopBuilder on the simulated desktop.
#include "tests/desktop_builder.h"
#include "winsys/simulated_desktop.h"

using winsys::SimulatedDesktop;

// Adds windows to the one shared simulated desktop and notes each handle in built_. The destructor
// walks that list backwards, so a child or owned window goes before the window it was attached to.
DesktopBuilder::~DesktopBuilder() {
  for (auto it = built_.rbegin(); it != built_.rend(); ++it) {
    SimulatedDesktop::Get().Destroy(*it);
  }
}

winsys::Handle DesktopBuilder::TopLevel(const std::string& text,
                                        const std::string& window_class,
                                        winsys::Handle owner) {
  winsys::Handle handle = SimulatedDesktop::Get().Add(
      {.text = text, .window_class = window_class, .owner = owner});
  built_.push_back(handle);
  return handle;
}

winsys::Handle DesktopBuilder::Child(winsys::Handle parent,
                                     const std::string& text,
                                     const std::string& window_class) {
  winsys::Handle handle = SimulatedDesktop::Get().Add(
      {.text = text, .window_class = window_class, .parent = parent});
  built_.push_back(handle);
  return handle;
}

void DesktopBuilder::Check(winsys::Handle check_box) {
  // Find's result is dereferenced at once, so the window must still exist. The state is written
  // straight into it, without sending a message.
  SimulatedDesktop::Get().Find(check_box)->button_state = 1;
}
