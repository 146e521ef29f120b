// Byte-for-byte comparison of a payload with a golden file under
// tests/data/models/ (written with the JSON writer, indent 2, and a final
// line break).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/fs.hpp"
#include "base/json.hpp"

namespace golden {

inline void expect_matches(const std::string& name, const base::Json& payload) {
  const std::string path = std::string(ZID_TEST_DATA_DIR) + "/models/" + name;
  const std::string expected = base::fs::read_file(path);
  EXPECT_EQ(base::dumps(payload, {.indent = 2}) + "\n", expected) << path;
}

}  // namespace golden
