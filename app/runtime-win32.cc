// How the C and C++ run-time libraries behave in the Windows executable.
#include <cstdlib>

// Arguments reach main as typed. MinGW-w64's runtime can expand wildcards
// in them, which would turn the help switch "?" into any one-character file
// name in the current directory.
extern "C" {
int _dowildcard = 0;
}

// The default terminate handler names the type of an exception that escapes,
// and for that links in the C++ name demangler, a third of the executable.
// Nothing this tool throws is meant to escape (only running out of memory
// could), and if something does the run ends all the same, without the name.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
