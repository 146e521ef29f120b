#include <gtest/gtest.h>

#include "console/cells.hpp"

namespace console {
namespace {

struct WidthCase {
  const char* name;
  std::string text;
  int cells;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class CellWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(CellWidth, MeasuresCells) { EXPECT_EQ(cell_len(GetParam().text), GetParam().cells); }

INSTANTIATE_TEST_SUITE_P(
    Table, CellWidth,
    testing::Values(
        WidthCase{"ascii", "hello", 5}, WidthCase{"empty", "", 0},
        WidthCase{"cjk", "日本語", 6}, WidthCase{"hangul", "한국", 4},
        WidthCase{"fullwidth_letters", "ＡＢ", 4},
        WidthCase{"emoji_robot", "\U0001F916", 2}, WidthCase{"emoji_check", "\u2705", 2},
        WidthCase{"emoji_in_text", "a\U0001F527b", 4},
        WidthCase{"combining_acute", "e\u0301", 1},
        WidthCase{"combining_many", "a\u0300\u0301\u0302b", 2},
        WidthCase{"warning_text_presentation", "\u26A0", 1},
        WidthCase{"warning_vs16", "\u26A0\uFE0F", 2},
        WidthCase{"heart_vs16", "\u2764\uFE0F", 2},
        WidthCase{"vs16_after_letter_no_effect", "a\uFE0F", 1},
        WidthCase{"zwj_family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
        WidthCase{"skin_tone", "\U0001F44D\U0001F3FD", 2},
        WidthCase{"box_drawing", "┌─┐│└┘═║╔╗╚╝", 12}, WidthCase{"full_block", "█", 1},
        WidthCase{"check_mark", "\u2713\u2717", 2}, WidthCase{"angle_quote", "\u203A ", 2},
        WidthCase{"ellipsis", "…", 1}, WidthCase{"control_chars", "a\tb\x1b", 2}),
    [](const auto& test) { return test.param.name; });

TEST(Cells, ClustersKeepMarksWithTheirBase) {
  auto cs = clusters("e\u0301x\U0001F468\u200D\U0001F469");
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].width, 1);
  EXPECT_EQ(cs[0].end, 3u);  // e + two-byte combining mark
  EXPECT_EQ(cs[2].width, 2);
}

TEST(Cells, CropNeverSplitsAWideCharacter) {
  EXPECT_EQ(crop("日本語", 5), "日本");
  EXPECT_EQ(crop("日本語", 5, true), "日本…");
  EXPECT_EQ(crop("abcdef", 4, true), "abc…");
  EXPECT_EQ(crop("abc", 4, true), "abc");
  EXPECT_EQ(crop("abc", 0, true), "");
  EXPECT_EQ(prefix_fitting("a\U0001F916b", 2), 1u);
}

}  // namespace
}  // namespace console
