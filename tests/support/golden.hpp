// Golden files: expected outputs kept byte for byte under tests/data/.
// Set ZID_UPDATE_GOLDENS=1 to (re)write the files instead of comparing.
//
//   zid_test::expect_golden("console/golden/panel_40_plain.txt", captured);
//   zid_test::expect_golden_json("models/local_disk_raw.json", payload);
//
// Header-only, like temp_dir.hpp, so any test program can use it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/env.hpp"
#include "base/json.hpp"

namespace zid_test {

// The path of a file below tests/data/.
inline std::filesystem::path data_path(const std::filesystem::path& relative) {
  return std::filesystem::path(ZID_TEST_DATA_DIR) / relative;
}

inline void expect_golden(const std::filesystem::path& relative, const std::string& actual) {
  const auto path = data_path(relative);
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

// A payload as its golden file holds it: the JSON writer's form with indent
// 2 and a final line break.
inline void expect_golden_json(const std::filesystem::path& relative, const base::Json& payload) {
  expect_golden(relative, base::dumps(payload, {.indent = 2}) + "\n");
}

}  // namespace zid_test
