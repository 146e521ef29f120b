// Python-style text rules: white space, trimming, splitting, strict UTF-8.
#include "base/pytext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.hpp"

namespace base::pytext {
namespace {

TEST(PyText, ToFloatReadsTextTheWayFloatDoes) {
  EXPECT_EQ(*to_float(".5"), 0.5);
  EXPECT_EQ(*to_float("5."), 5.0);
  EXPECT_EQ(*to_float("-1E3"), -1000.0);
  EXPECT_EQ(*to_float(" \u00a01_000.2_5e0_1\t"), 10002.5);
  EXPECT_EQ(*to_float("+0"), 0.0);
  EXPECT_TRUE(std::isinf(*to_float("-Infinity")) && *to_float("-Infinity") < 0);
  EXPECT_TRUE(std::isinf(*to_float("iNF")));
  EXPECT_TRUE(std::isnan(*to_float("NaN")));
  // Beyond the range of a double an infinity, below it zero.
  EXPECT_EQ(*to_float("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*to_float("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(*to_float("1e-999"), 0.0);
  for (const char* bad :
       {"", " ", ".", "e5", "1e", "1_", "_1", "1__2", "1 2", "0x10", "1,5", "--1", "+-1", "infinit", "nan1"}) {
    EXPECT_FALSE(to_float(bad).has_value()) << bad;
  }
}

TEST(PyText, WhiteSpaceIsTheSetStrIsspaceAccepts) {
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                      0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x180E, 0x200B, 0x2060, 0xFEFF, 0xFFFD}) {
    EXPECT_FALSE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

struct StripCase {
  std::string text, lstripped, rstripped;
};

TEST(PyText, TrimmingKeepsEverythingButOuterWhiteSpace) {
  const StripCase cases[] = {
      {"", "", ""},
      {" \t\r\n\v\f\x1c", "", ""},
      {"  a b  ", "a b  ", "  a b"},
      {"\u00a0\u3000x\u2009y\u2029", "x\u2009y\u2029", "\u00a0\u3000x\u2009y"},
      {"\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},      // zero-width space is no white space
      {" \xff \xc2", "\xff \xc2", " \xff \xc2"},                 // ill-formed bytes stop the trim
      {"caf\u00e9 ", "caf\u00e9 ", "caf\u00e9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lstrip_view(c.text), c.lstripped) << c.text;
    EXPECT_EQ(rstrip_view(c.text), c.rstripped) << c.text;
    EXPECT_EQ(strip(c.text), std::string(rstrip_view(lstrip_view(c.text)))) << c.text;
    EXPECT_EQ(is_blank(c.text), strip_view(c.text).empty()) << c.text;
  }
}

TEST(PyText, SplitAtRunsOfWhiteSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("  a \t b\n"), (V{"a", "b"}));
  EXPECT_EQ(split("x\u00a0y\u2003z\u3000\u0085w\x1cv"), (V{"x", "y", "z", "w", "v"}));
  EXPECT_EQ(split("caf\u00e9 \u200bzero-width"), (V{"caf\u00e9", "\u200bzero-width"}));
  EXPECT_EQ(split("a\xff b"), (V{"a\xff", "b"}));
  EXPECT_TRUE(split(" \t\r\n\v\f").empty());
  EXPECT_TRUE(split("").empty());
}

TEST(PyText, CaseAndLength) {
  EXPECT_EQ(lower("MiXeD \u00c9T\u00c9"), "mixed \u00e9t\u00e9");
  EXPECT_EQ(upper("mixed \u00e9t\u00e9"), "MIXED \u00c9T\u00c9");
  EXPECT_EQ(upper("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(upper("get"), "GET");
  EXPECT_EQ(title("hello wORLD-x"), "Hello World-X");
  EXPECT_EQ(capitalize("hELLO"), "Hello");
  EXPECT_EQ(length("caf\u00e9\U0001F600"), 5u);
  EXPECT_EQ(text_form(base::Json("x")), "x");
  EXPECT_EQ(text_form(base::Json(nullptr)), "None");
  EXPECT_EQ(text_form(base::Json(5)), "5");
}

TEST(PyText, StrictUtf8DecodingMessages) {
  struct Case {
    std::string bytes, message;
    std::size_t start, end;
  } cases[] = {
      {"ab\xff", "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte", 2, 3},
      {"\xc0\xaf", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte", 0, 1},
      {"x\xe2\x82", "'utf-8' codec can't decode bytes in position 1-2: unexpected end of data", 1, 3},
      {"x\xe2", "'utf-8' codec can't decode byte 0xe2 in position 1: unexpected end of data", 1, 2},
      {"\xe2\x82x", "'utf-8' codec can't decode bytes in position 0-1: invalid continuation byte", 0, 2},
      {"\xed\xa0\x80", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte", 0, 1},
      {"\xf4\x90\x80\x80", "'utf-8' codec can't decode byte 0xf4 in position 0: invalid continuation byte", 0, 1},
      {std::string(20, 'a') + "\x80", "'utf-8' codec can't decode byte 0x80 in position 20: invalid start byte", 20,
       21},
  };
  for (const auto& c : cases) {
    try {
      check_utf8(c.bytes);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const base::UnicodeDecodeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.start(), c.start) << c.message;
      EXPECT_EQ(e.end(), c.end) << c.message;
      EXPECT_EQ(base::describe(e).rfind("UnicodeDecodeError: ", 0), 0u);
      EXPECT_TRUE(dynamic_cast<const base::UnicodeError*>(&e));
      EXPECT_TRUE(dynamic_cast<const base::ValueError*>(&e));
    }
  }
  EXPECT_NO_THROW(check_utf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"));
}

TEST(PyText, UniversalNewlines) {
  EXPECT_EQ(normalize_newlines("a\r\nb\rc\n\r\nd\r"), "a\nb\nc\n\nd\n");
  EXPECT_EQ(normalize_newlines(""), "");
}

}  // namespace
}  // namespace base::pytext
