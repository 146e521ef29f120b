#include "rovid_uve/client/dotenv.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/env.hpp"
#include "base/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace rovid_uve;

TEST(DotEnv, ParsesAssignments) {
  const auto pairs = dotenv::parse(
      "# comment\n"
      "\n"
      "A=1\n"
      "export B = two words  # note\n"
      "C='single # kept'\n"
      "D=\"line\\nnext \\\"q\\\"\"\n"
      "not an assignment\n"
      "E=\n"
      "F=\"open\n"
      "G=x#y\r\n");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A", "1"}, {"B", "two words"}, {"C", "single # kept"}, {"D", "line\nnext \"q\""}, {"E", ""}, {"G", "x#y"}};
  EXPECT_EQ(pairs, expected);
}

TEST(DotEnv, LoadNeverOverrides) {
  const zid_test::TempDir tmp("dotenv-test");
  const auto& dir = tmp.path();
  const auto file = dir / ".env";
  base::fs::write_file_atomic(file, "ZID_DOTENV_T1=from-file\nZID_DOTENV_T2=from-file\n", 0600);
  base::env::ScopedVar kept("ZID_DOTENV_T1", "already");
  base::env::ScopedVar fresh("ZID_DOTENV_T2", std::nullopt);
  EXPECT_TRUE(dotenv::load(file));
  EXPECT_EQ(base::env::get("ZID_DOTENV_T1"), "already");
  EXPECT_EQ(base::env::get("ZID_DOTENV_T2"), "from-file");
  EXPECT_FALSE(dotenv::load(dir / "missing.env"));
}

}  // namespace
