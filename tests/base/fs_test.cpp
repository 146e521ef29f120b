// File helpers: the normal text of a POSIX path.
#include "base/fs.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace base::fs {
namespace {

struct PathCase {
  std::string_view text, normal;
};

TEST(NormalPathText, SpellsPathsTheWayAPurePathDoes) {
  const PathCase cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"docs//a/./", "docs/a"},
      {"a/../b", "a/../b"},        // ".." stays: nothing is looked up
      {"/", "/"},
      {"//", "//"},
      {"//srv/x", "//srv/x"},     // exactly two leading separators stay two
      {"///srv//x/", "/srv/x"},   // three or more are one
      {"/./a/.", "/a"},
      {"a/b/", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_path_text(c.text), c.normal) << c.text;
}

}  // namespace
}  // namespace base::fs
