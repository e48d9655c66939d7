// What the fuzzers share: a way to stop on a broken expectation, and a
// case-insensitive comparison for their reference models, written apart from
// the system's upper-casing so that the two check each other.
#ifndef QUENDERFALL_FUZZ_FUZZ_SUPPORT_H_
#define QUENDERFALL_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "winsys/simulated_desktop.h"

// Stops the fuzzer with a report when `holds` is false, so that libFuzzer
// keeps the input.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n", what);
  std::abort();
}

// True when `text` equals `upper`, whose letters are all upper case, with
// each letter a to z of `text` also matching its upper-case form. No other
// byte has a case.
inline bool EqualsIgnoringAsciiCase(std::string_view text,
                                    std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool letter = upper[i] >= 'A' && upper[i] <= 'Z';
    if (text[i] != upper[i] && !(letter && text[i] == upper[i] - 'A' + 'a')) {
      return false;
    }
  }
  return true;
}

// Frees the windows and the log an input left on the desktop. An input that
// allocates more than it frees makes libFuzzer run it again with a full
// leak check, for up to a thousand inputs, which costs more than the rest.
inline void ReleaseDesktop(winsys::SimulatedDesktop& desktop) {
  desktop.Reset();
}

#endif  // QUENDERFALL_FUZZ_FUZZ_SUPPORT_H_
