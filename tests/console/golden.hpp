// Golden-file comparison for rendered output. Set ZID_UPDATE_GOLDENS=1 to
// (re)write the files instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/env.hpp"

namespace console_test {

inline std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(ZID_TEST_DATA_DIR) / "console" / "golden" / name;
}

inline void expect_golden(const std::string& name, const std::string& actual) {
  auto path = golden_path(name);
  if (base::env::is_set("ZID_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden file " << path;
}

}  // namespace console_test
