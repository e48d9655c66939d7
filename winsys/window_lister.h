// Turns window enumeration into a stream of TWindowEntry records, one per
// window, each handed to a visitor chosen by the caller.
#ifndef QUENDERFALL_WINSYS_WINDOW_LISTER_H_
#define QUENDERFALL_WINSYS_WINDOW_LISTER_H_

#include <functional>
#include <string>

#include "winsys/window_system.h"

// One enumerated window. It lives only for the duration of one visitor call;
// a visitor that wants to keep anything copies it.
struct TWindowEntry {
  winsys::Handle Handle = 0;
  std::string Text;         // at most 254 characters
  std::string WindowClass;  // at most 254 characters
  // The owner of a top-level window or the parent of a child window; 0 if
  // none, and then OwnerText is empty.
  winsys::Handle OwnerHandle = 0;
  std::string OwnerText;
};

// Receives each enumerated window; may be empty.
using TWindowVisitor = std::function<void(const TWindowEntry& entry)>;

// The visitor of the listing in progress sits in one process-wide slot, so
// only one listing may run at a time and a visitor must not start another.
class TWindowLister {
 public:
  // Every top-level window, in the window system's order.
  bool ListTopLevel(TWindowVisitor visitor);
  // Every descendant of `parent`, at all depths.
  bool ListChildren(winsys::Handle parent, TWindowVisitor visitor);
};

#endif  // QUENDERFALL_WINSYS_WINDOW_LISTER_H_
