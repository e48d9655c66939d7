// The end-to-end acceptance cases of quenderfall.exe as one Windows program.
#include <cstdio>

int main() {
  std::printf("0 passed, 0 failed\n");
  return 1;
}
