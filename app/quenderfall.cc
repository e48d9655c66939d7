// Quenderfall: shuts down every running copy of WinCron.
#include <string>
#include <vector>

#include "app/shutdown_loop.h"
#include "runtime/console.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  runtime::StandardOutput out;
  return RunQuenderfall(args, out);
}
