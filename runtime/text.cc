/*
 * Upper-cases ASCII text and converts text to 32-bit integers, with no locale involved.
 * TryStrToInt drops leading spaces, lets a matching prefix choose ParseHex and hands everything
 * else to ParseDecimal. Both parsers add up the digits in 64 bits and store through the pointer
 * only once the whole text has passed, which is what keeps the caller's value intact on failure.
 */
#include "runtime/text.h"

namespace runtime {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool ParseHex(std::string_view digits, int32_t* value) {
  if (digits.empty()) {
    return false;
  }
  uint64_t result = 0;
  for (char c : digits) {
    int digit = HexDigitValue(c);
    if (digit < 0) {
      return false;
    }
    result = result * 16 + digit;
    // Checked after each digit, so the next multiplication starts from at most UINT32_MAX and
    // cannot overflow 64 bits, however long the input. "FFFFFFFF" passes; "100000000" stops here.
    if (result > UINT32_MAX) {
      return false;
    }
  }
  *value = static_cast<int32_t>(static_cast<uint32_t>(result));
  return true;
}

bool ParseDecimal(std::string_view text, int32_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return false;
  }
  // The magnitude may reach 2^31 for the most negative value.
  const uint64_t limit = negative ? uint64_t{1} << 31 : INT32_MAX;
  uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) {
      return false;
    }
  }
  int64_t result = negative ? -static_cast<int64_t>(magnitude)
                            : static_cast<int64_t>(magnitude);
  *value = static_cast<int32_t>(result);
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

bool TryStrToInt(std::string_view text, int32_t* value) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(first);
  // A sign and a prefix do not combine: "-$1" matches no prefix and fails in ParseDecimal at the
  // '$'.
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (StartsWith(text, prefix)) {
      return ParseHex(text.substr(prefix.size()), value);
    }
  }
  return ParseDecimal(text, value);
}

}  // namespace runtime
