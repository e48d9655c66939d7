/*
 * Keeps the simulated windows in the order they were added, with three indexes beside the list: by
 * handle, by parent and by owner. Add and Destroy change the list and the indexes together, and
 * the finding and listing methods rely on them agreeing. AdvanceClock moves the time forward, and
 * NotResponding compares it with the time set in a window.
 */
#include "winsys/simulated_desktop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

namespace winsys {

SimulatedDesktop& SimulatedDesktop::Get() {
  static SimulatedDesktop desktop;
  return desktop;
}

void SimulatedDesktop::Reset() {
  // The assignment below replaces every member, so the setting that must survive is saved first.
  // It also frees all windows: pointers from Find go stale.
  bool virtual_time = virtual_time_;
  *this = SimulatedDesktop();
  virtual_time_ = virtual_time;
}

namespace {

void RemoveFrom(std::vector<Handle>& handles, Handle handle) {
  handles.erase(std::remove(handles.begin(), handles.end(), handle),
                handles.end());
}

}  // namespace

Handle SimulatedDesktop::Add(SimWindow window) {
  if (window.handle == 0) {
    // Skips handles that a test chose itself: with 0x10010 taken, the window gets 0x10012 and the
    // next search starts at 0x10014.
    while (Find(next_handle_) != nullptr) {
      next_handle_ += 2;
    }
    window.handle = next_handle_;
    next_handle_ += 2;
  } else if (Find(window.handle) != nullptr) {
    return 0;
  }
  windows_.push_back(std::make_unique<SimWindow>(std::move(window)));
  SimWindow* added = windows_.back().get();
  // The window lives on the heap, so this pointer holds when `windows_` grows.
  by_handle_.emplace(added->handle, added);
  // A window with both a parent and an owner is indexed under its parent only; Destroy tests them
  // in the same order.
  if (added->parent != 0) {
    children_[added->parent].push_back(added->handle);
  } else if (added->owner != 0) {
    owned_[added->owner].push_back(added->handle);
  }
  return added->handle;
}

void SimulatedDesktop::Destroy(Handle handle) {
  SimWindow* window = Find(handle);
  if (window == nullptr) {
    return;
  }
  if (window->parent != 0) {
    RemoveFrom(children_[window->parent], handle);
  } else if (window->owner != 0) {
    RemoveFrom(owned_[window->owner], handle);
  }
  // The window, then everything below it by parent or owner. The set also
  // ends a chain of owners that loops, which only a test can build.
  std::vector<Handle> gone = {handle};
  std::unordered_set<Handle> gone_set = {handle};
  // Goes by index because `gone` grows as it is read. If window 1 owns 2 and 2 has child 3, it
  // becomes 1, 2, 3.
  for (size_t i = 0; i < gone.size(); ++i) {
    for (const auto* below : {&children_, &owned_}) {
      auto found = below->find(gone[i]);
      if (found == below->end()) {
        continue;
      }
      for (Handle next : found->second) {
        if (gone_set.insert(next).second) {
          gone.push_back(next);
        }
      }
    }
  }
  // Only the first window needed unlinking above: the others were listed under a gone window,
  // whose lists are dropped here.
  for (Handle gone_window : gone) {
    by_handle_.erase(gone_window);
    children_.erase(gone_window);
    owned_.erase(gone_window);
  }
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [&gone_set](const auto& listed) {
                                  return gone_set.count(listed->handle) > 0;
                                }),
                 windows_.end());
}

SimWindow* SimulatedDesktop::Find(Handle handle) {
  auto found = by_handle_.find(handle);
  return found != by_handle_.end() ? found->second : nullptr;
}

Handle SimulatedDesktop::FindByLabel(const std::string& label) const {
  for (const auto& window : windows_) {
    if (window->label == label) {
      return window->handle;
    }
  }
  return 0;
}

std::string SimulatedDesktop::LabelOf(Handle handle) {
  SimWindow* window = Find(handle);
  if (window != nullptr && !window->label.empty()) {
    return window->label;
  }
  std::array<char, 16> hex;
  int length = std::snprintf(hex.data(), hex.size(), "0x%X", handle);
  return std::string(hex.data(), length);
}

std::vector<Handle> SimulatedDesktop::TopLevelWindows() const {
  std::vector<Handle> handles;
  for (const auto& window : windows_) {
    if (window->parent == 0 && !window->message_only) {
      handles.push_back(window->handle);
    }
  }
  return handles;
}

std::vector<Handle> SimulatedDesktop::Descendants(Handle parent) const {
  std::vector<Handle> handles;
  AppendDescendants(parent, &handles);
  return handles;
}

// Each child comes before its own children, as the window system lists them.
void SimulatedDesktop::AppendDescendants(Handle parent,
                                         std::vector<Handle>* out) const {
  auto children = children_.find(parent);
  if (parent == 0 || children == children_.end()) {
    return;
  }
  // For children B and C, with D inside B, the order is B, D, C.
  for (Handle child : children->second) {
    out->push_back(child);
    AppendDescendants(child, out);
  }
}

std::vector<std::string> SimulatedDesktop::TakeLog() {
  std::vector<std::string> log;
  log.swap(log_);
  return log;
}

bool SimulatedDesktop::NotResponding(const SimWindow& window) const {
  // With `hung_until_ms` at 500 the window is hung at 499 and answers at 500.
  return clock_ms_ < window.hung_until_ms;
}

void SimulatedDesktop::AdvanceClock(uint32_t milliseconds) {
  clock_ms_ += milliseconds;
  if (on_sleep_) {
    // Runs after the clock has moved, so the hook sees the new time.
    on_sleep_();
  }
}

}  // namespace winsys
