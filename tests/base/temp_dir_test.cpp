// The scratch folders tests work in.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(TempDir, EachInstanceOwnsAFreshFolderItRemovesWithItsContents) {
  fs::path first, second;
  {
    const zid_test::TempDir a("zid-tempdir");
    const zid_test::TempDir b("zid-tempdir");
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_empty(first));
    EXPECT_EQ(first.parent_path(), fs::canonical(fs::temp_directory_path()));
    EXPECT_EQ(first.filename().string().rfind("zid-tempdir-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(a / "x" / "y", first / "x" / "y");
    fs::create_directories(a / "deep" / "er");
    std::ofstream(a / "deep" / "er" / "f.txt") << "x";
    fs::create_symlink(a / "loop", a / "loop");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(TempDir, AFolderAlreadyGoneIsNoError) {
  fs::path where;
  {
    const zid_test::TempDir t;
    where = t.path();
    fs::remove_all(where);
  }
  EXPECT_FALSE(fs::exists(where));
}

}  // namespace
