// The utilities package offers its modules' names under its own name.
#include "rovid_uve/utils.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(UtilsPackage, NamesAreTheModulesOwn) {
  EXPECT_EQ(&rovid_uve::utils::RICH_AVAILABLE, &rovid_uve::RICH_AVAILABLE);
  EXPECT_TRUE(rovid_uve::utils::is_uuid("123e4567-e89b-12d3-a456-426614174000"));
  EXPECT_EQ(rovid_uve::utils::format_file_size(1024), rovid_uve::format_file_size(1024));
  const std::set<std::string_view> unique(rovid_uve::utils::kPublicNames.begin(),
                                          rovid_uve::utils::kPublicNames.end());
  EXPECT_EQ(unique.size(), rovid_uve::utils::kPublicNames.size());
  EXPECT_EQ(rovid_uve::utils::kPublicNames.front(), "coerce_datetime");
  EXPECT_EQ(rovid_uve::utils::kPublicNames.back(), "load_instruction_from_file");
}

}  // namespace
