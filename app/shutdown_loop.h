// The tool's whole run: the command-line decision, the usage text and the
// shutdown loop.
#ifndef QUENDERFALL_APP_SHUTDOWN_LOOP_H_
#define QUENDERFALL_APP_SHUTDOWN_LOOP_H_

#include <string>
#include <vector>

#include "runtime/console.h"

// Exit status when a line cannot be written to standard output.
constexpr int kOutputFailureStatus = 1;

// The arguments that follow the program name in `argv`, which holds `argc`
// of them: none when a program is started without even its name (argc 0).
std::vector<std::string> ArgumentsAfterProgramName(int argc,
                                                   const char* const* argv);

// True when the only argument is a help switch, in any letter case.
bool IsHelpRequest(const std::vector<std::string>& args);
// True when the only argument is the quiet switch, in any letter case.
bool IsQuiet(const std::vector<std::string>& args);

// Runs the tool with the arguments that follow the program name and returns
// the exit status. Either prints the usage text, or closes every WinCron
// form pass after pass until a scan finds none.
int RunQuenderfall(const std::vector<std::string>& args,
                   runtime::LineOutput& out);

#endif  // QUENDERFALL_APP_SHUTDOWN_LOOP_H_
