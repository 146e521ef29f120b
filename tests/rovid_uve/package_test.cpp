// The package root, its version and the UUID test.
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/detail/version.hpp"
#include "rovid_uve/rovid_uve.hpp"
#include "rovid_uve/utils/resource_refs.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

namespace vr = rovid_uve::version_resolution;

TEST(PackageRoot, PublicNamesAndListing) {
  EXPECT_EQ(rovid_uve::kPublicNames.back(), "__version__");
  EXPECT_EQ(rovid_uve::package_dir(),
            (std::vector<std::string>{"Agent", "Client", "LiveKitAudioSession", "MCP", "Tool", "ZIDError",
                                      "__version__"}));
  for (std::size_t i = 0; i < rovid_uve::kLazyImports.size(); ++i) {
    const auto& entry = rovid_uve::kLazyImports[i];
    EXPECT_EQ(entry.name, rovid_uve::kPublicNames[i]);
    EXPECT_EQ(entry.attribute, entry.name);
    EXPECT_EQ(&rovid_uve::package_getattr(entry.name), &entry);
  }
  EXPECT_EQ(rovid_uve::package_getattr("ZIDError").module, "rovid_uve.exceptions");
  EXPECT_EQ(rovid_uve::package_getattr("__version__").module, "rovid_uve._version");
}

TEST(PackageRoot, UnknownNames) {
  for (const char* name : {"Foo", "_LAZY_IMPORTS", "it's"}) {
    EXPECT_THAT([&] { rovid_uve::package_getattr(name); },
                ThrowsMessage<base::AttributeError>(
                    StrEq(std::string("module 'rovid_uve' has no attribute ") + base::py_repr(name)))) << name;
  }
}

TEST(Version, BuiltVersionIsResolved) {
  EXPECT_EQ(rovid_uve::version(), ROVID_UVE_VERSION);
  EXPECT_EQ(&rovid_uve::version(), &rovid_uve::version());
}

class DevVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    // outer_/tree/rovid_uve/_version.py: the project file belongs in tree/;
    // outer_ is three levels above the module file.
    root_ = outer_ / "tree";
    std::filesystem::create_directories(root_ / "rovid_uve");
    sources_.installed = [] { return std::optional<std::string>(); };
    sources_.module_file = root_ / "rovid_uve" / "_version.py";
    std::ofstream(sources_.module_file) << "";
  }
  void project(const std::string& text, const std::filesystem::path& where = {}) {
    std::ofstream(where.empty() ? root_ / "pyproject.toml" : where) << text;
  }
  zid_test::TempDir tmp_{"zid-version"};
  std::filesystem::path outer_ = tmp_.path();
  std::filesystem::path root_;
  vr::Sources sources_;
};

TEST_F(DevVersion, ResolutionTable) {
  struct Case {
    const char* toml;
    const char* expected;
  };
  const Case cases[] = {
      {"[project]\nversion = \"2.0.0\"\n", "2.0.0"},
      {"[tool.poetry]\nversion = \"0.9.1\"\n", "0.9.1"},
      {"[project]\nversion = \"2.0.0\"\n[tool.poetry]\nversion = \"0.9.1\"\n", "2.0.0"},
      {"[project]\nversion = \"\"\n[tool.poetry]\nversion = \"0.9.1\"\n", "0.9.1"},
      {"[project]\nversion = 3\n[tool.poetry]\nversion = \"0.9.1\"\n", "0.0.0.dev0"},
      {"project = \"x\"\n[tool.poetry]\nversion = \"0.9.1\"\n", "0.0.0.dev0"},
      {"tool = 1\n", "0.0.0.dev0"},
      {"[project\nversion = \"2.0.0\"\n", "0.0.0.dev0"},
      {"[project]\nname = \"x\"\n", "0.0.0.dev0"},
      {"[project]\nversion = false\n[tool.poetry]\nversion = \"0.9.1\"\n", "0.9.1"},
      {"[project]\nversion = []\n[tool.poetry]\nversion = \"0.9.1\"\n", "0.9.1"},
      {"[project]\nversion = \"\"\n[tool]\npoetry = \"x\"\n", "0.0.0.dev0"},
      {"[project]\nversion = \"2.0.0\"\n[tool]\npoetry = \"x\"\n", "2.0.0"},
      {"[project]\nversion = \"2.0.0\"\nname = \"caf\xe9\"\n", "0.0.0.dev0"},
  };
  for (const auto& c : cases) {
    project(c.toml);
    EXPECT_EQ(vr::get_version(sources_), c.expected) << c.toml;
  }
}

TEST_F(DevVersion, InstalledWinsAndOnlyTheOneFolderIsRead) {
  project("[project]\nversion = \"2.0.0\"\n");
  sources_.installed = [] { return std::optional<std::string>("1.2.3"); };
  EXPECT_EQ(vr::get_version(sources_), "1.2.3");
  sources_.installed = [] { return std::optional<std::string>(""); };
  EXPECT_EQ(vr::get_version(sources_), "2.0.0");
  sources_.toml_reader = false;
  EXPECT_EQ(vr::get_version(sources_), "0.0.0.dev0");
  sources_.toml_reader = true;

  std::filesystem::remove(root_ / "pyproject.toml");
  project("[project]\nversion = \"5.0.0\"\n", root_ / "rovid_uve" / "pyproject.toml");
  project("[project]\nversion = \"6.0.0\"\n", outer_ / "pyproject.toml");
  EXPECT_EQ(vr::get_version(sources_), "0.0.0.dev0");
  std::filesystem::create_directories(root_ / "pyproject.toml");
  EXPECT_EQ(vr::get_version(sources_), "0.0.0.dev0");
}

TEST_F(DevVersion, LinksAreFollowed) {
  // A link to a project file counts as the file.
  project("[project]\nversion = \"7.0.0\"\n", outer_ / "real.toml");
  std::filesystem::create_symlink(outer_ / "real.toml", root_ / "pyproject.toml");
  EXPECT_EQ(vr::get_version(sources_), "7.0.0");
  // The module file is resolved first: its real place decides where to look.
  std::filesystem::create_directories(outer_ / "elsewhere" / "rovid_uve");
  project("[project]\nversion = \"8.0.0\"\n", outer_ / "elsewhere" / "pyproject.toml");
  std::filesystem::create_symlink(sources_.module_file, outer_ / "elsewhere" / "rovid_uve" / "_version.py");
  sources_.module_file = outer_ / "elsewhere" / "rovid_uve" / "_version.py";
  EXPECT_EQ(vr::get_version(sources_), "7.0.0");
}

TEST_F(DevVersion, OtherMetadataFailuresPropagate) {
  sources_.installed = []() -> std::optional<std::string> { throw base::OSError("metadata unreadable"); };
  EXPECT_THROW(vr::get_version(sources_), base::OSError);
}

TEST(IsUuid, Forms) {
  const std::pair<const char*, bool> cases[] = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {"123e4567e89b12d3a456426614174000", true},
      {"{123e4567-e89b-12d3-a456-426614174000}", true},
      {"urn:uuid:123e4567-e89b-12d3-a456-426614174000", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"{{123e4567-e89b-12d3-a456-426614174000}", true},
      {"urn:uuid:{123e4567-e89b-12d3-a456-426614174000}", true},
      {"uuid:123e4567e89b12d3a456426614174000", true},
      {"{}", false},
      {"123e-4567e89b12d3a456426614174000", true},
      {"URN:UUID:123e4567-e89b-12d3-a456-426614174000", false},
      {"", false},
      {"123e4567e89b12d3a45642661417400", false},
      {"123e4567e89b12d3a4564266141740000", false},
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {" 123e4567-e89b-12d3-a456-426614174000", false},
      {"my-agent", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(rovid_uve::is_uuid(text), expected) << text;
  EXPECT_FALSE(rovid_uve::is_uuid(std::optional<std::string>()));
}

}  // namespace
