// How a program started by CreateProcess gets its arguments: one command
// line, which the C run-time library of the program splits again.
#ifndef QUENDERFALL_CHECK_QUOTED_ARGUMENT_H_
#define QUENDERFALL_CHECK_QUOTED_ARGUMENT_H_

#include <string>
#include <string_view>

// The argument as it goes on the command line, to be split back into itself
// by CommandLineToArgvW or the C run-time library. UTF-8 is quoted as its
// Unicode text would be: the bytes of a character beyond ASCII are never a
// space, a tab, a quote or a backslash.
std::string Quoted(std::string_view argument);

#endif  // QUENDERFALL_CHECK_QUOTED_ARGUMENT_H_
