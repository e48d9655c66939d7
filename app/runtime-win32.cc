// How the C and C++ run-time libraries behave in the Windows executable.
#include <cstdlib>
#include <new>

// Arguments reach main as typed. MinGW-w64's runtime can expand wildcards
// in them, which would turn the help switch "?" into any one-character file
// name in the current directory.
extern "C" {
int _dowildcard = 0;
}

// Nothing in the tool catches what the C++ library throws: running out of
// memory, or a size past a container's limit, would end the run through
// std::terminate. These end it right where the library would throw. The
// library's own versions link in its exception classes and, through them, a
// second string implementation (copy-on-write): a third of the executable.
// Should the tool come to need another one, the link fails with a duplicate
// definition instead of the executable silently growing.
// The names and the variadic signature are the library's own.
// NOLINTBEGIN(bugprone-reserved-identifier, cert-dcl50-cpp, cert-dcl58-cpp)
namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
}  // namespace std

// Likewise the allocation functions, whose library versions throw
// std::bad_alloc.
void* operator new(std::size_t size) {
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) {
    std::abort();
  }
  return memory;
}
// Used where the library can do without the memory (a sort's buffer).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// The default terminate handler names the type of an exception that escapes,
// and for that links in the C++ name demangler, a third of the executable.
// Should anything end the run through std::terminate, it ends all the same,
// without the name.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier, cert-dcl50-cpp, cert-dcl58-cpp)
