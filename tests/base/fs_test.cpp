// File helpers: the normal text of a POSIX path, home folder expansion.
#include "base/fs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/env.hpp"
#include "base/errors.hpp"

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

// Sets HOME for one test and puts the old value back.
class HomeFolder : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      env::set("HOME", *saved_);
    } else {
      env::unset("HOME");
    }
  }
  std::optional<std::string> saved_ = env::get("HOME");
};

TEST_F(HomeFolder, ExpandUserReplacesALeadingTilde) {
  env::set("HOME", "/srv/home/me//");
  EXPECT_EQ(expand_user("~"), "/srv/home/me");
  EXPECT_EQ(expand_user("~/notes/a.md"), "/srv/home/me/notes/a.md");
  EXPECT_EQ(expand_user("a/~/b"), "a/~/b");
  EXPECT_EQ(expand_user(""), "");
  EXPECT_EQ(expand_user("~root/x"), "/root/x");
  env::set("HOME", "");  // an empty home stands for the root folder
  EXPECT_EQ(expand_user("~/x"), "/x");
  EXPECT_THAT([] { expand_user("~no-such-user-zid/x"); },
              ::testing::ThrowsMessage<RuntimeError>(::testing::StrEq("Could not determine home directory.")));
}

}  // namespace
}  // namespace base::fs
