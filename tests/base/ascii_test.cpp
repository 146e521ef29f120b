// ASCII-only character rules: only A-Z change case, other bytes pass through.
#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace base::ascii {
namespace {

TEST(Ascii, LowerChangesOnlyAsciiCapitals) {
  EXPECT_EQ(lower("Content-Type: A/Z"), "content-type: a/z");
  EXPECT_EQ(lower("@[`{"), "@[`{");                        // neighbours of A-Z and a-z
  EXPECT_EQ(lower("\u00c9T\u00c9"), "\u00c9t\u00c9");      // UTF-8 bytes are left alone
  EXPECT_EQ(lower(""), "");
}

TEST(Ascii, UpperChangesOnlyAsciiSmallLetters) {
  EXPECT_EQ(upper("get /a-z?"), "GET /A-Z?");
  EXPECT_EQ(upper("@[`{"), "@[`{");
  EXPECT_EQ(upper("\u00e9t\u00e9"), "\u00e9T\u00e9");
}

TEST(Ascii, IequalsFoldsOnlyAsciiCase) {
  EXPECT_TRUE(iequals("Content-TYPE", "content-type"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("data", "dat"));
  EXPECT_FALSE(iequals("@", "`"));
  EXPECT_FALSE(iequals("\u00c9", "\u00e9"));
}

TEST(Ascii, DigitAndHexClasses) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(is_digit(c) && is_hex(c)) << c;
  for (char c : std::string("abcdefABCDEF")) EXPECT_TRUE(is_hex(c) && !is_digit(c)) << c;
  for (char c : std::string("/:gG@` \xff")) EXPECT_FALSE(is_hex(c)) << c;
}

struct TrimCase {
  std::string_view text, chars, trimmed, rtrimmed;
};

TEST(Ascii, TrimDropsOnlyTheGivenCharactersAtTheEnds) {
  const TrimCase cases[] = {
      {" \ta b\t ", " \t", "a b", " \ta b"},
      {"\r\n", "\r\n", "", ""},
      {"", " ", "", ""},
      {"x\r\n\r\n", "\r\n", "x", "x"},
      {"\u00a0a\u00a0", " \t", "\u00a0a\u00a0", "\u00a0a\u00a0"},  // no Unicode white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_view(c.text, c.chars), c.trimmed) << c.text;
    EXPECT_EQ(rtrim_view(c.text, c.chars), c.rtrimmed) << c.text;
  }
}

}  // namespace
}  // namespace base::ascii
