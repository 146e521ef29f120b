#include "rovid_uve/icons.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace rovid_uve {
namespace {

TEST(Icons, SingleCodePointsWithoutVariationSelector) {
  const std::pair<std::string_view, char32_t> icons[] = {
      {ICON_AGENT, 0x1F916},          {ICON_AGENT_STEP, 0x1F916},   {ICON_TOOL, 0x1F527},
      {ICON_TOOL_STEP, 0x1F527},      {ICON_DELEGATE, 0x1F916},     {ICON_STATUS_SUCCESS, 0x2713},
      {ICON_STATUS_FAILED, 0x2717},   {ICON_STATUS_WARNING, 0x26A0},
  };
  for (const auto& [icon, cp] : icons) {
    ASSERT_EQ(base::utf8::length(icon), 1u);
    std::size_t pos = 0;
    EXPECT_EQ(base::utf8::decode(icon, pos), cp);
  }
  EXPECT_EQ(ICON_DELEGATE, ICON_AGENT_STEP);
  EXPECT_EQ(ICON_AGENT, ICON_AGENT_STEP);
  EXPECT_EQ(ICON_TOOL, ICON_TOOL_STEP);
  EXPECT_EQ(kIconsAll.front(), "ICON_AGENT");
  EXPECT_EQ(kIconsAll.back(), "ICON_STATUS_WARNING");
}

}  // namespace
}  // namespace rovid_uve
