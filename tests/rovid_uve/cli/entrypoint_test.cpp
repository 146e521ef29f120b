// The console entry: logging first, packaging diagnostics, exit statuses,
// and the zid program itself.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/logging.hpp"
#include "rovid_uve/cli/cli_test_support.hpp"
#include "rovid_uve/cli/entrypoint.hpp"
#include "rovid_uve/runner/logging_config.hpp"
#include "support/golden.hpp"
#include "support/temp_dir.hpp"

namespace rovid_uve::cli::entrypoint {
namespace {

using ::testing::HasSubstr;

TEST(TcssAssetTest, RecognisesMissingStyleSheetsOnly) {
  const struct {
    std::string filename, message;
    bool missing_asset;
  } cases[] = {
      {"/opt/x/rovid_uve/cli/slash/tui/theme/base.tcss", "[Errno 2] No such file", true},
      {"", "No such file: '/site/rovid_uve/cli/slash/tui/app.tcss'", true},
      {"/site/rovid_uve/other/app.tcss", "No such file: '/site/rovid_uve/other/app.tcss'", true},
      {"/site/rovid_uve/other/app.tcss", "No such file", false},
      {"/home/me/.zid/config.yaml", "No such file: '/home/me/.zid/config.yaml'", false},
      {"/x/cli/slash/tui/a.tcss", "missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename + " | " + c.message);
    const MissingFileError error(c.message, c.filename);
    EXPECT_EQ(is_missing_tcss_asset(error), c.missing_asset);
  }
}

TEST(TcssAssetTest, GuidanceNamesTheFileOrElseTheMessage) {
  std::ostringstream named;
  print_missing_tcss_guidance(MissingFileError("gone", "/p/rovid_uve/cli/slash/tui/a.tcss"), named);
  EXPECT_EQ(named.str(),
            "rovid-uve CLI startup failed because a bundled .tcss asset is missing.\n"
            "Missing file: /p/rovid_uve/cli/slash/tui/a.tcss\n"
            "This usually means the installed package is incomplete.\n"
            "Try reinstalling:\n"
            "  uv tool install --force rovid-uve\n"
            "  python -m pip install --upgrade --force-reinstall rovid-uve\n"
            "If this version is broken, install the previous known-good release.\n");
  std::ostringstream unnamed;
  print_missing_tcss_guidance(base::FileNotFoundError("No such file: rovid_uve/x.tcss"), unnamed);
  EXPECT_THAT(unnamed.str(), HasSubstr("\nMissing file: No such file: rovid_uve/x.tcss\n"));
}

struct EmptyParams {};

TEST(EntryTest, LogsFirstThenLoadsAndRunsTheRoot) {
  bool filtered_before_load = false;
  auto root = CommandBuilder<EmptyParams>("main", "")
                  .handler([](Context& ctx, EmptyParams&) { ctx.exit(3); })
                  .build();
  auto io = zid_test::test_io();
  const int status = main({}, {.run = {.io = io}, .load_cli_main = [&]() -> const Command& {
                                 for (const auto& handler : base::logging::get_logger().handlers())
                                   for (const auto& filter : handler->filters())
                                     if (filter.target<runner::NameFilter>()) filtered_before_load = true;
                                 return *root;
                               }});
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(filtered_before_load);
}

TEST(EntryTest, AMissingStyleSheetEndsWithGuidanceAndStatusOne) {
  auto io = zid_test::test_io();
  const int status = main({}, {.run = {.io = io}, .load_cli_main = []() -> const Command& {
                                 throw MissingFileError("gone", "/p/rovid_uve/cli/slash/tui/app.tcss");
                               }});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(io->out_text(), "");
  EXPECT_THAT(io->err_text(), HasSubstr("Missing file: /p/rovid_uve/cli/slash/tui/app.tcss\n"));

  EXPECT_THROW(main({}, {.run = {.io = io}, .load_cli_main = []() -> const Command& {
                           throw MissingFileError("No such file: config.yaml", "config.yaml");
                         }}),
               MissingFileError);
}

// Runs the zid program with a shell command line; stdout and stderr kept.
zid_test::CliOutcome run_zid(const std::string& args, const std::string& stdin_file = "/dev/null") {
  zid_test::TempDir dir("zid-exe");
  const auto out = dir.path() / "out", err = dir.path() / "err";
  const std::string command = "COLUMNS=80 '" + std::string(ZID_EXE) + "' " + args + " <" + stdin_file + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  auto slurp = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(ProgramTest, TheProgramPrintsItsHelpAndReportsUsageErrors) {
  const auto help = run_zid("--help");
  EXPECT_EQ(help.status, 0);
  zid_test::expect_golden("cli/help/zid.txt", help.out);
  const auto bare = run_zid("");
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out, help.out);
  const auto bad = run_zid("--view yaml");
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("Error: Invalid value for '--view': 'yaml' is not one of"));
  const auto version = run_zid("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::StartsWith("zid, version "));
}

}  // namespace
}  // namespace rovid_uve::cli::entrypoint
