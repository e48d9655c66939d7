// The string helpers of the run-time library that Quenderfall relies on.
#ifndef QUENDERFALL_RUNTIME_TEXT_H_
#define QUENDERFALL_RUNTIME_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Maps only the letters a to z to A to Z; every other byte stays as it is,
// whatever the code page.
std::string AsciiUpper(std::string_view text);

// The integer conversion of the run-time library. Leading spaces are skipped;
// then come either an optional '+' or '-' and decimal digits within the
// signed 32-bit range, or a "$", "x", "X", "0x" or "0X" prefix and hexadecimal
// digits whose value fits in 32 bits, taken as a bit pattern ("$FFFFFFFF" is
// -1). Anything else, trailing spaces included, fails and leaves *value as it
// was.
bool TryStrToInt(std::string_view text, int32_t* value);

}  // namespace runtime

#endif  // QUENDERFALL_RUNTIME_TEXT_H_
