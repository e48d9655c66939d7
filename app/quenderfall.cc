// Quenderfall: shuts down every running copy of WinCron.
#include "app/shutdown_loop.h"
#include "runtime/console.h"

int main(int argc, char** argv) {
  runtime::StandardOutput out;
  return RunQuenderfall(ArgumentsAfterProgramName(argc, argv), out);
}
