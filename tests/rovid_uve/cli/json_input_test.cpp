// Option values given inline as JSON or as "@file", and their fault messages.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../../support/temp_dir.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/parsers/json_input.hpp"

namespace rovid_uve::cli {
namespace {

namespace fs = std::filesystem;

std::string error_of(const std::optional<std::string>& value) {
  try {
    parse_json_input(value);
  } catch (const CommandError& e) {
    return e.message();
  }
  return "<no error>";
}

void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the body with the working directory set to `dir`.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(ParseJsonInputTest, InlineValuesParseOrGiveNothing) {
  EXPECT_EQ(parse_json_input(std::nullopt), std::nullopt);
  EXPECT_EQ(parse_json_input("null"), std::nullopt);
  EXPECT_EQ(parse_json_input("  {\"a\": [1, 2]}  "), base::loads(R"({"a": [1, 2]})"));
  EXPECT_EQ(parse_json_input("1.5"), base::Json(1.5));
}

TEST(ParseJsonInputTest, InlineFaultsNameLineAndColumnAndHintAtFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid JSON in inline value\nError: Expecting value at line 1, column 1"},
      {"   ", "Invalid JSON in inline value\nError: Expecting value at line 1, column 4"},
      {"{\n  \"a\": 1,\n  b}", "Invalid JSON in inline value\n"
                              "Error: Expecting property name enclosed in double quotes at line 3, column 3"},
      {"{ abc", "Invalid JSON in inline value\n"
                "Error: Expecting property name enclosed in double quotes at line 1, column 3"},
      {"config.json", "Invalid JSON in inline value\nError: Expecting value at line 1, column 1\n\n"
                      "\xF0\x9F\x92\xA1 Did you mean to load this from a file? File-based config values should start "
                      "with @ (e.g., @config.json)"},
      {" 1.2.3 ", "Invalid JSON in inline value\nError: Extra data at line 1, column 5\n\n"
                  "\xF0\x9F\x92\xA1 Did you mean to load this from a file? File-based config values should start "
                  "with @ (e.g., @1.2.3)"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(error_of(std::string(value)), message) << value;
}

TEST(ParseJsonInputTest, LooksLikeFilePath) {
  using json_input_detail::looks_like_file_path;
  EXPECT_TRUE(looks_like_file_path("A.YML"));
  EXPECT_TRUE(looks_like_file_path("dir/x"));
  EXPECT_TRUE(looks_like_file_path("dir\\x"));
  EXPECT_TRUE(looks_like_file_path("a.b.c"));
  EXPECT_FALSE(looks_like_file_path("1.5"));
  EXPECT_FALSE(looks_like_file_path("{ abc"));
}

TEST(ParseJsonInputTest, FilesAreReadAsJsonOrYaml) {
  zid_test::TempDir dir;
  write(dir.path() / "c.json", R"({"url": "http://x"})");
  write(dir.path() / "c.YML", "url: http://y\nn: 2\n");
  write(dir.path() / "c.yaml.bak", R"({"k": true})");
  write(dir.path() / "comments.yaml", "# nothing here\n");
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(parse_json_input("@c.json"), base::loads(R"({"url": "http://x"})"));
  EXPECT_EQ(parse_json_input("  @c.YML  "), base::loads(R"({"url": "http://y", "n": 2})"));
  EXPECT_EQ(parse_json_input("@c.yaml.bak"), base::loads(R"({"k": true})"));
  EXPECT_EQ(parse_json_input("@" + (dir.path() / "c.json").string()), base::loads(R"({"url": "http://x"})"));
  EXPECT_EQ(parse_json_input("@comments.yaml"), std::nullopt);
}

TEST(ParseJsonInputTest, FileFaultsNameThePathTyped) {
  zid_test::TempDir dir;
  const std::string root = dir.path().string();
  write(dir.path() / "bad.json", "{\n  \"a\": 1,\n}\n");
  write(dir.path() / "bad.yaml", "a: [1, 2\n");
  write(dir.path() / "blank.json", " \n\n \t\n");
  write(dir.path() / "latin.json", "{\"a\": \"\xff\"}");
  fs::create_directory(dir.path() / "sub.json");
  ScopedCwd cwd(dir.path());

  EXPECT_EQ(error_of("@missing.json"), "File not found or not a file: missing.json\nResolved path: " + root +
                                           "/missing.json");
  EXPECT_EQ(error_of("@"), "File not found or not a file: \nResolved path: " + root);
  EXPECT_EQ(error_of("@sub.json"), "File not found or not a file: sub.json\nResolved path: " + root + "/sub.json");
  EXPECT_EQ(error_of("@~/x.json"), "File not found or not a file: ~/x.json\nResolved path: " + root + "/~/x.json");
  EXPECT_EQ(error_of("@blank.json"), "File is empty: blank.json\nResolved path: " + root + "/blank.json");
  EXPECT_EQ(error_of("@bad.json"), "Invalid JSON in file: bad.json\nResolved path: " + root +
                                       "/bad.json\nError: Expecting property name enclosed in double quotes at "
                                       "line 3, column 1");
  const std::string yaml = error_of("@bad.yaml");
  EXPECT_EQ(yaml.rfind("Invalid YAML in file: bad.yaml\nResolved path: " + root + "/bad.yaml\nError: ", 0), 0u)
      << yaml;
  const std::string latin = error_of("@latin.json");
  EXPECT_EQ(latin, "Error reading file: latin.json\nResolved path: " + root +
                       "/latin.json\nError: 'utf-8' codec can't decode byte 0xff in position 7: invalid start byte");
  if (::geteuid() != 0) {
    write(dir.path() / "locked.json", "{}");
    ::chmod((dir.path() / "locked.json").c_str(), 0);
    EXPECT_EQ(error_of("@locked.json"), "File not readable (permission denied): locked.json\nResolved path: " + root +
                                            "/locked.json");
  }
}

TEST(ParseJsonInputTest, CauseIsKept) {
  try {
    parse_json_input("{");
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_TRUE(e.cause());
  }
}

}  // namespace
}  // namespace rovid_uve::cli
