// Sizes, JSON lines, date fields, markup with fallback and the SDK version.
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "console/console.hpp"
#include "rovid_uve/_version.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/rich_helpers.hpp"

namespace rovid_uve::cli {
namespace {

TEST(FormatSizeTest, UnitsAndDigitsAreChosenBeforeRounding) {
  const double KB = 1024.0, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, "0B"}, {0, "0B"},          {-5, "0B"},          {0.4, "0B"},
      {1, "1B"},            {1023, "1023B"},    {1024, "1.00KB"},    {1536, "1.50KB"},
      {10240, "10.0KB"},    {102297, "99.9KB"}, {102400, "100KB"},   {1048575, "1024KB"},
      {10239, "10.00KB"},   {102350, "100.0KB"}, {MB, "1.00MB"},     {5 * GB, "5.00GB"},
      {TB, "1.00TB"},       {TB * 1024, "1024TB"}, {5 * TB * 1024, "5120TB"},
  };
  for (const auto& [num, text] : cases) EXPECT_EQ(format_size(num), text) << (num ? *num : -1);
}

TEST(ParseJsonLineTest, OnlyObjectsComeBack) {
  EXPECT_EQ(parse_json_line("   "), std::nullopt);
  EXPECT_EQ(parse_json_line(""), std::nullopt);
  EXPECT_EQ(parse_json_line("  {\"a\": 1}  \n"), base::loads(R"({"a": 1})"));
  EXPECT_EQ(parse_json_line("{}"), base::Json::object());
  for (const char* line : {"[1, 2]", "\"text\"", "3", "null", "true", "{broken", "{\"a\": 1} x", "\xff"})
    EXPECT_EQ(parse_json_line(line), std::nullopt) << line;
}

TEST(FormatDatetimeFieldsTest, ListedFieldsGetTheirDisplayForm) {
  const base::Json record = base::loads(R"({"created_at": "2024-01-02 03:04:05 UTC", "updated_at": null, "name": "x"})");
  const base::Json out = format_datetime_fields(record);
  EXPECT_EQ(out, base::loads(R"({"created_at": "2024-01-02 03:04:05 UTC", "updated_at": "N/A", "name": "x"})"));
  EXPECT_EQ(record["updated_at"], nullptr) << "the input is unchanged";
  EXPECT_EQ(format_datetime_fields(base::loads(R"({"name": "x"})")), base::loads(R"({"name": "x"})"));
  EXPECT_EQ(format_datetime_fields(base::loads(R"({"at": 5, "created_at": 5})"), {"at"}),
            base::loads(R"({"at": "5", "created_at": 5})"));
}

TEST(MarkupTest, BadMarkupFallsBackToPlainText) {
  const console::Text bold = markup_text("[bold]hi[/bold]");
  EXPECT_EQ(bold.plain(), "hi");
  ASSERT_EQ(bold.spans().size(), 1u);
  EXPECT_TRUE(bold.spans()[0].style.bold());
  const console::Text plain = markup_text("[/oops] left as is");
  EXPECT_EQ(plain.plain(), "[/oops] left as is");
  EXPECT_TRUE(plain.spans().empty());
}

TEST(MarkupTest, PrintsOnTheGivenConsoleOrTheProcessOutput) {
  auto console = console::Console::capture(40);
  print_markup("[green]done[/green]", console.get());
  EXPECT_EQ(console->captured(), "done\n");

  auto io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(io);
  print_markup("[/bad]");
  EXPECT_EQ(io->out_text(), "[/bad]\n");
}

TEST(IsTtyTest, FailedTestsCountAsNoTerminal) {
  EXPECT_FALSE(is_tty(-1));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(is_tty(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
}

class SdkVersionTest : public ::testing::Test {
 protected:
  void TearDown() override { sdk_version_detail::reset(); }
};

TEST_F(SdkVersionTest, TheInstalledVersionByDefault) {
  sdk_version_detail::reset();
  EXPECT_EQ(sdk_version(), rovid_uve::version());
}

TEST_F(SdkVersionTest, AFailedLoadGivesTheFallbackAndWarnsOnce) {
  int loads = 0;
  sdk_version_detail::reset([&]() -> sdk_version_detail::VersionSource {
    ++loads;
    throw std::runtime_error("no version module");
  });
  base::logging::Capture capture("rovid_uve.cli.version", base::logging::DEBUG);
  EXPECT_EQ(sdk_version(), "0.0.0");
  EXPECT_EQ(sdk_version(), "0.0.0");
  EXPECT_EQ(loads, 1) << "a failed load is not tried again";
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Unable to resolve rovid-uve version metadata; using fallback '0.0.0'."});
}

TEST_F(SdkVersionTest, TheSourceIsReadAfreshAndEmptyValuesFallBack) {
  std::optional<std::string> value = "0.0.0.dev0";
  sdk_version_detail::reset([&] { return sdk_version_detail::VersionSource([&] { return value; }); });
  base::logging::Capture capture("rovid_uve.cli.version", base::logging::DEBUG);
  EXPECT_EQ(sdk_version(), "0.0.0.dev0");
  EXPECT_TRUE(capture.messages().empty());
  value = "";
  EXPECT_EQ(sdk_version(), "0.0.0");
  value = std::nullopt;
  EXPECT_EQ(sdk_version(), "0.0.0");
  EXPECT_EQ(capture.messages().size(), 1u);
  value = "2.0.1";
  EXPECT_EQ(sdk_version(), "2.0.1");
}

}  // namespace
}  // namespace rovid_uve::cli
