#include "rovid_uve/utils/instructions.hpp"
#include "rovid_uve/utils/detail/instructions_internal.hpp"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

namespace fs = std::filesystem;
using base::Json;

class Instructions : public ::testing::Test {
 protected:
  void SetUp() override {
    base = root / "prompts";
    fs::create_directories(base / "sub");
    fs::create_directories(root / "prompts-old");
    write(base / "main.md", "Hello {{name}}, you work on {{project}}.\r\nBye {{name}}.{{ name }}");
    write(base / "sub" / "x.md", "sub");
    write(root / "outside.md", "outside");
    write(root / "prompts-old" / "p.md", "old");
    fs::create_symlink(root / "outside.md", base / "link.md");
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  std::string escape_error(const std::string& path) {
    try {
      rovid_uve::load_instruction_from_file(path, nullptr, base);
      return "loaded";
    } catch (const base::ValueError& e) {
      return e.what();
    }
  }

  zid_test::TempDir tmp_{"zid-instr"};  // canonical, like the paths the loader resolves
  fs::path root = tmp_.path();
  fs::path base;
};

TEST_F(Instructions, LoadsWithVariables) {
  EXPECT_EQ(rovid_uve::load_instruction_from_file("main.md", Json{{"name", "Ann"}, {"project", "ZID"}}, base),
            "Hello Ann, you work on ZID.\nBye Ann.{{ name }}");
  EXPECT_EQ(rovid_uve::load_instructions("./main.md", Json::object(), base),
            "Hello {{name}}, you work on {{project}}.\nBye {{name}}.{{ name }}");
  EXPECT_EQ(rovid_uve::load_instruction_from_file("sub/../sub/x.md", nullptr, base), "sub");
  EXPECT_EQ(rovid_uve::load_instruction_from_file((base / "sub" / "x.md").string(), nullptr, base), "sub");
}

TEST_F(Instructions, SubstitutionOrder) {
  EXPECT_EQ(rovid_uve::_substitute_variables("{{A}}", Json{{"A", "{{B}}"}, {"B", "b"}}), "b");
  EXPECT_EQ(rovid_uve::_substitute_variables("{{A}}", Json{{"B", "b"}, {"A", "{{B}}"}}), "{{B}}");
  EXPECT_EQ(rovid_uve::_substitute_variables("{{A}}{{A}}{{C}}", Json{{"A", "x"}, {"Z", "z"}}), "xx{{C}}");
  for (const auto& [value, type] : {std::pair<Json, std::string>{1, "int"}, {nullptr, "NoneType"}, {1.5, "float"}}) {
    EXPECT_THAT([&v = value] { rovid_uve::_substitute_variables("{{A}}", Json{{"A", v}}); },
                ThrowsMessage<base::TypeError>(
                    StrEq("replace() argument 2 must be str, not " + type))) << type;
  }
}

TEST_F(Instructions, StaysInsideTheBaseFolder) {
  const std::string prefix = "Resolved instructions path escapes base path: ";
  EXPECT_EQ(escape_error("../outside.md"), prefix + (root / "outside.md").string());
  EXPECT_EQ(escape_error("link.md"), prefix + (root / "outside.md").string());
  EXPECT_EQ(escape_error("../prompts-old/p.md"), prefix + (root / "prompts-old" / "p.md").string());
  EXPECT_EQ(escape_error("sub/../../outside.md"), prefix + (root / "outside.md").string());
  // An absolute path, or one made absolute by "~", is the caller's own
  // choice of file and loads wherever it is.
  EXPECT_EQ(escape_error((root / "outside.md").string()), "loaded");
  {
    base::env::ScopedVar home("HOME", root.string());
    EXPECT_EQ(escape_error("~/outside.md"), "loaded");
    EXPECT_EQ(rovid_uve::load_instruction_from_file("~/prompts-old/p.md", nullptr, base), "old");
  }
  // Without a base folder, relative paths resolve against the working folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(base / "sub");
  EXPECT_EQ(rovid_uve::load_instruction_from_file("../../outside.md"), "outside");
  fs::current_path(cwd);
}

TEST_F(Instructions, MissingAndUnreadable) {
  EXPECT_THAT([&] { rovid_uve::load_instruction_from_file("nope.md", nullptr, base); },
              ThrowsMessage<base::FileNotFoundError>(
                  StrEq("Instructions file not found: " + (base / "nope.md").string())));
  EXPECT_THROW(rovid_uve::load_instruction_from_file("", nullptr, base), base::IsADirectoryError);
  // A symbolic-link loop and a path through a regular file name nothing.
  fs::create_symlink(base / "loop.md", base / "loop.md");
  EXPECT_THROW(rovid_uve::load_instruction_from_file("loop.md", nullptr, base), base::FileNotFoundError);
  EXPECT_THAT([&] { rovid_uve::load_instruction_from_file("main.md/x.md", nullptr, base); },
              ThrowsMessage<base::FileNotFoundError>(
                  StrEq("Instructions file not found: " + (base / "main.md" / "x.md").string())));
  write(base / "bad.md", "\xff\xfe");
  EXPECT_THROW(rovid_uve::load_instruction_from_file("bad.md", nullptr, base), base::ValueError);
}

}  // namespace
