// The console renderings that golden tests cover: each at two widths, with
// and without colour, kept below tests/data/console/golden/.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/color.hpp"
#include "support/golden.hpp"

namespace zid_test {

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

// The golden file of one console rendering, below tests/data/console/golden/.
inline void expect_console_golden(const std::string& name, const std::string& actual) {
  zid_test::expect_golden("console/golden/" + name, actual);
}

}  // namespace zid_test
