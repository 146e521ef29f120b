// Golden-file comparison for rendered output. Set ZID_UPDATE_GOLDENS=1 to
// (re)write the files instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/env.hpp"
#include "console/color.hpp"

namespace console_test {

// One golden rendering: a console width and a colour system (none or
// truecolor), named like "40_plain" and "80_truecolor".
struct GoldenWidth {
  int width;
  console::ColorSystem colors;
  std::string name() const {
    return std::to_string(width) + (colors == console::ColorSystem::none ? "_plain" : "_truecolor");
  }
  // The file name ending of this rendering: "_40_plain.txt".
  std::string suffix() const { return "_" + name() + ".txt"; }
};

inline void PrintTo(const GoldenWidth& g, std::ostream* os) { *os << g.name(); }

// The four renderings every golden test covers, for INSTANTIATE_TEST_SUITE_P.
inline auto golden_widths() {
  using console::ColorSystem;
  return testing::Values(GoldenWidth{40, ColorSystem::none}, GoldenWidth{40, ColorSystem::truecolor},
                         GoldenWidth{80, ColorSystem::none}, GoldenWidth{80, ColorSystem::truecolor});
}

inline std::string golden_test_name(const testing::TestParamInfo<GoldenWidth>& info) {
  return "width_" + info.param.name();
}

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
