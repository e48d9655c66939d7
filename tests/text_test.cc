/*
 * Checks number parsing and upper-casing of text against fixed inputs. The parsing cases sit in
 * one table and run through one loop, which checks both the returned success flag and the output
 * variable, so a new case needs only a new row. The upper-casing checks compare whole strings.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Conversion {
  const char* text;
  std::optional<int32_t> value;  // nullopt: the conversion fails
};

TEST(TryStrToIntTest, ConvertsCaptionsLikeTheRunTimeLibrary) {
  // Hexadecimal digits give a 32-bit pattern, so $80000000 is INT32_MIN and $FFFFFFFF is -1, while
  // a ninth significant digit fails. Decimal text must fit the signed range: 2147483648 fails,
  // though its bits are those of $80000000.
  const Conversion kCases[] = {
      {"42", 42},
      {" 42", 42},
      {"   7", 7},
      {"007", 7},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      // Leading spaces are skipped before a hexadecimal prefix too.
      {" $1F", 31},
      {"  0x1f", 31},
      {"   X1F", 31},
      {" $FFFFFFFF", -1},
      {" $ 1F", std::nullopt},
      {" 0 x1f", std::nullopt},
      {"-5", -5},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001F", 31},
      {"$100000000", std::nullopt},
      {"42 ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-$1F", std::nullopt},
      {"$1G", std::nullopt},
      {"4 2", std::nullopt},
      {"\t42", std::nullopt},
      {"OK", std::nullopt},
      // Leading zeros count for nothing, however many there are: at ten
      // decimal and eight hexadecimal digits and well past them.
      {"0000000042", 42},
      {"00000000042", 42},
      {"0000000000000000000000000000042", 42},
      {"   000000000000000000000", 0},
      {"02147483647", 2147483647},
      {"+000000000000002147483647", 2147483647},
      {"-02147483648", INT32_MIN},
      {"-0000000000000000000000000001", -1},
      {"000000000000000002147483648", std::nullopt},
      {"-00000000000000002147483649", std::nullopt},
      {"$000000001", 1},
      {"$0000000000000000000000000FFFFFFFF", -1},
      {"0x000000000", 0},
      {"0x0000000000000000007FFFFFFF", 2147483647},
      {"0X00000000000000000080000000", INT32_MIN},
      {"x00000000000000000000000000001f", 31},
      {"X0000000000000000000000000000Ab", 171},
      {"$000000000000000000000100000000", std::nullopt},
      {"0x0000000000000000000000000000G", std::nullopt},
  };
  for (const Conversion& c : kCases) {
    // No row expects 12345, so the value shows whether a failed conversion wrote to its output.
    int32_t value = 12345;
    bool converted = runtime::TryStrToInt(c.text, &value);
    // The quotes in the message make leading and trailing spaces visible.
    EXPECT_EQ(converted, c.value.has_value()) << '"' << c.text << '"';
    // For a nullopt row the expected value falls back to 12345: a failure must leave the output as
    // it was.
    EXPECT_EQ(value, c.value.value_or(12345)) << '"' << c.text << '"';
  }
}

TEST(AsciiUpperTest, MapsOnlyAsciiLetters) {
  EXPECT_EQ(runtime::AsciiUpper("/continueOnError"), "/CONTINUEONERROR");
  // Digits and punctuation come back unchanged.
  EXPECT_EQ(runtime::AsciiUpper("--wincron?09"), "--WINCRON?09");
  // Letters outside a to z, such as the code page's accented ones, stay.
  EXPECT_EQ(runtime::AsciiUpper("\xE9t\xE9"), "\xE9T\xE9");
}

}  // namespace
