// An in-memory desktop that stands in for the window system on every build
// that is not Windows. Tests build windows on it, script how they answer, and
// read back a log of everything the tool did to them, in order.
#ifndef QUENDERFALL_WINSYS_SIMULATED_DESKTOP_H_
#define QUENDERFALL_WINSYS_SIMULATED_DESKTOP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "winsys/window_system.h"

namespace winsys {

struct SimWindow {
  Handle handle = 0;  // 0 when added: the desktop picks the next free one
  std::string label;  // names the window in the log; the handle if empty
  std::string text;
  std::string window_class;
  Handle owner = 0;   // top-level windows only
  Handle parent = 0;  // child windows only; 0 makes a top-level window
  // Answer to BM_GETSTATE.
  intptr_t button_state = 0;
  // Answer to WM_GETTEXTLENGTH when it differs from the text's length.
  std::optional<intptr_t> text_length;
  // Close requests handled without closing before the window goes away.
  int refuse_closes = 0;
  // Until the desktop's clock reaches this, the window's thread takes no
  // message and the window system reports it as not responding.
  uint64_t hung_until_ms = 0;
  // Runs when the window receives BM_CLICK, before the send returns.
  std::function<void()> on_click;
  // Message-only windows are never listed.
  bool message_only = false;
  TimerCallback on_timer = nullptr;
  void* timer_context = nullptr;
};

class SimulatedDesktop {
 public:
  // The desktop the winsys operations act on.
  static SimulatedDesktop& Get();

  // No windows, an empty log that records, the clock at 0 and no hooks; the
  // choice of virtual time stays.
  void Reset();

  // Windows are listed in the order they were added: top-level windows by
  // EnumWindows, descendants depth first by EnumChildWindows. A handle
  // already in use is refused: nothing is added and the answer is 0.
  Handle Add(SimWindow window);
  // Removes the window with all its descendants and, as the window system
  // does, the windows it owns with theirs; later messages to them are lost,
  // as with a window that has gone. A handle of no window changes nothing.
  void Destroy(Handle handle);
  SimWindow* Find(Handle handle);
  // The first window with this label, or 0.
  Handle FindByLabel(const std::string& label) const;
  std::string LabelOf(Handle handle);
  // Whether the window's thread takes no message at this time of the clock.
  bool NotResponding(const SimWindow& window) const;

  std::vector<Handle> TopLevelWindows() const;
  std::vector<Handle> Descendants(Handle parent) const;

  // Everything sent, enumerated, set and slept, one line each.
  void Record(std::string line) {
    if (logging_) {
      log_.push_back(std::move(line));
    }
  }
  // Benchmarks switch the log off, so that a long run neither grows it nor
  // pays for building its lines.
  bool logging() const { return logging_; }
  void set_logging(bool logging) { logging_ = logging; }
  const std::vector<std::string>& log() const { return log_; }
  // Returns the log and clears it for the next step of a test.
  std::vector<std::string> TakeLog();

  // Sleep advances this clock, then runs the sleep hook. It also waits for
  // real, as the tool run on an empty desktop should, unless virtual time is
  // set, as tests do.
  void AdvanceClock(uint32_t milliseconds);
  uint64_t clock_ms() const { return clock_ms_; }
  bool virtual_time() const { return virtual_time_; }
  void set_virtual_time(bool virtual_time) { virtual_time_ = virtual_time; }
  void set_on_sleep(std::function<void()> on_sleep) {
    on_sleep_ = std::move(on_sleep);
  }

  // Runs when an enumeration, whose list is already taken, is about to hand
  // `window` to its callback: windows can go or come right there.
  const std::function<void(Handle window)>& on_enumerate() const {
    return on_enumerate_;
  }
  void set_on_enumerate(std::function<void(Handle window)> on_enumerate) {
    on_enumerate_ = std::move(on_enumerate);
  }

 private:
  void AppendDescendants(Handle parent, std::vector<Handle>* out) const;

  std::vector<std::unique_ptr<SimWindow>> windows_;
  // Indexes into windows_, so that a desktop of many windows is read in
  // constant time per call: every window by handle, the children of each
  // parent in the order they were added, and the windows each one owns.
  std::unordered_map<Handle, SimWindow*> by_handle_;
  std::unordered_map<Handle, std::vector<Handle>> children_;
  std::unordered_map<Handle, std::vector<Handle>> owned_;
  Handle next_handle_ = 0x10010;
  std::vector<std::string> log_;
  bool logging_ = true;
  uint64_t clock_ms_ = 0;
  bool virtual_time_ = false;
  std::function<void()> on_sleep_;
  std::function<void(Handle window)> on_enumerate_;
};

}  // namespace winsys

#endif  // QUENDERFALL_WINSYS_SIMULATED_DESKTOP_H_
