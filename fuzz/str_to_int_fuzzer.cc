// Fuzzes the integer conversion against a reference model written here from
// its contract, with std::from_chars doing the digits and the ranges.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "runtime/text.h"

namespace {

// The whole of `digits` read in `base` as a T, or nothing when any part of it
// is not a digit, it is empty, or the value does not fit.
template <typename T>
std::optional<T> WholeNumber(std::string_view digits, int base) {
  T value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Leading spaces are skipped. A "0x", "0X", "$", "x" or "X" prefix brings
// hexadecimal digits whose 32-bit value is taken as a bit pattern; otherwise
// an optional sign and decimal digits within the signed 32-bit range.
// Nothing may follow.
std::optional<int32_t> ReferenceStrToInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    // from_chars takes no sign for an unsigned type.
    std::optional<uint32_t> bits =
        WholeNumber<uint32_t>(text.substr(prefix.size()), 16);
    if (!bits) return std::nullopt;
    return static_cast<int32_t>(*bits);
  }
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  return WholeNumber<int32_t>(text, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A failed conversion must leave the value as it was.
  constexpr int32_t kBefore = 0x5A5A5A5A;
  int32_t value = kBefore;
  bool converted = runtime::TryStrToInt(text, &value);
  std::optional<int32_t> expected = ReferenceStrToInt(text);
  if (converted != expected.has_value() ||
      value != expected.value_or(kBefore)) {
    std::fprintf(stderr, "TryStrToInt(\"%.*s\"): %d, %d; expected %d, %d\n",
                 static_cast<int>(size), text.data(), converted, value,
                 expected.has_value(), expected.value_or(kBefore));
    std::abort();
  }
  return 0;
}
