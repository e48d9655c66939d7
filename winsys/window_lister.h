// Turns window enumeration into a stream of TWindowEntry records, one per
// window, each handed to a visitor chosen by the caller.
#ifndef QUENDERFALL_WINSYS_WINDOW_LISTER_H_
#define QUENDERFALL_WINSYS_WINDOW_LISTER_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>

#include "winsys/window_system.h"

// One enumerated window. Its texts point into buffers the lister reuses for
// the next window, so the entry lives only for the duration of one visitor
// call; a visitor that wants to keep anything copies it.
struct TWindowEntry {
  winsys::Handle Handle = 0;
  std::string_view Text;         // at most 254 characters
  std::string_view WindowClass;  // at most 254 characters
  // The owner of a top-level window or the parent of a child window; 0 if
  // none, and then OwnerText is empty.
  winsys::Handle OwnerHandle = 0;
  std::string_view OwnerText;
};

// Receives each enumerated window; may be empty. It refers to a callable
// object, such as a lambda, without copying it: an object and the function
// that calls it, like a method pointer, so that calling it costs one
// indirect call and building it allocates nothing. The object must outlive
// the listing it is passed to.
class TWindowVisitor {
 public:
  TWindowVisitor() = default;
  TWindowVisitor(std::nullptr_t) {}  // NOLINT: the empty visitor
  template <typename Callable,
            typename = std::enable_if_t<
                !std::is_same_v<std::remove_cvref_t<Callable>, TWindowVisitor>>>
  TWindowVisitor(Callable&& callable)  // NOLINT: built where it is passed
      : object_(const_cast<void*>(
            static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, const TWindowEntry& entry) {
          (*static_cast<std::remove_reference_t<Callable>*>(object))(entry);
        }) {}

  explicit operator bool() const { return call_ != nullptr; }
  void operator()(const TWindowEntry& entry) const { call_(object_, entry); }

 private:
  void* object_ = nullptr;
  void (*call_)(void* object, const TWindowEntry& entry) = nullptr;
};

// The visitor of the listing in progress, and the buffers its entries' texts
// are read into, sit in one process-wide slot, so only one listing runs at a
// time: a listing started while another runs lists nothing and returns
// false (a debug build stops there instead, as at a bug). Both return the
// window system's result otherwise.
class TWindowLister {
 public:
  // Every top-level window, in the window system's order.
  static bool ListTopLevel(TWindowVisitor visitor);
  // Every descendant of `parent`, at all depths.
  static bool ListChildren(winsys::Handle parent, TWindowVisitor visitor);
};

#endif  // QUENDERFALL_WINSYS_WINDOW_LISTER_H_
