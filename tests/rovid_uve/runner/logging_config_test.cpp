// The command line's logging set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/runner/logging_config.hpp"

namespace rovid_uve::runner {
namespace {

namespace logging = base::logging;
namespace warnings = base::warnings;

// Puts the root logger and the warning filters back after each test, and
// gives the set-up a file to write to.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& root = logging::get_logger();
    saved_handlers_ = root.handlers();
    saved_level_ = root.level();
    root.clear_handlers();
    warnings::reset_filters();
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    auto& root = logging::get_logger();
    root.clear_handlers();
    for (const auto& handler : saved_handlers_) root.add_handler(handler);
    root.set_level(saved_level_);
    warnings::reset_filters();
    std::fclose(stream_);
  }

  std::string written() {
    std::fflush(stream_);
    std::rewind(stream_);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stream_)) text += buffer;
    return text;
  }

  static int name_filters() {
    int count = 0;
    for (const auto& handler : logging::get_logger().handlers())
      for (const auto& filter : handler->filters())
        if (filter.target<NameFilter>()) ++count;
    return count;
  }

  std::vector<std::shared_ptr<logging::Handler>> saved_handlers_;
  int saved_level_ = logging::WARNING;
  std::FILE* stream_ = nullptr;
};

TEST_F(SetupTest, ByDefaultNoisyLoggersAreDroppedAndOthersWriteBareMessages) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", std::nullopt);
  logging::get_logger().set_level(logging::WARNING);
  setup_cli_logging(stream_);
  EXPECT_EQ(logging::get_logger().handlers().size(), 1u);
  EXPECT_EQ(name_filters(), 1);
  logging::get_logger("google.cloud.aiplatform").warning("noisy");
  logging::get_logger("google.cloud.aiplatform.jobs").error("noisy child");
  logging::get_logger("transformersfoo").warning("no dot boundary");
  logging::get_logger("Transformers").warning("capital passes");
  logging::get_logger("rovid_uve.test").warning("kept %s", "here");
  logging::get_logger("rovid_uve.test").info("too low");
  EXPECT_EQ(written(), "capital passes\nkept here\n");
}

TEST_F(SetupTest, RepeatedSetUpAddsNothing) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", std::nullopt);
  setup_cli_logging(stream_);
  setup_cli_logging(stream_);
  EXPECT_EQ(logging::get_logger().handlers().size(), 1u);
  EXPECT_EQ(warnings::filters().size(), 1u);
}

TEST_F(SetupTest, DebugInAnyCaseTurnsFilteringOff) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", "debug");
  setup_cli_logging(stream_);
  EXPECT_EQ(logging::get_logger().level(), logging::DEBUG);
  EXPECT_EQ(logging::get_logger().handlers().size(), 1u);
  EXPECT_EQ(name_filters(), 0);
  EXPECT_TRUE(warnings::filters().empty());
  logging::get_logger("transformers").debug("shown");
  EXPECT_EQ(written(), "DEBUG:transformers:shown\n");
  warnings::Capture capture;
  warnings::warn("uses google-cloud-storage", warnings::Category::Future);
  EXPECT_EQ(capture.count(warnings::Category::Future), 1u);
}

TEST_F(SetupTest, ALevelNameAddsTheBasicHandlerBesideTheFilteredOne) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", "INFO");
  setup_cli_logging(stream_);
  EXPECT_EQ(logging::get_logger().level(), logging::INFO);
  EXPECT_EQ(logging::get_logger().handlers().size(), 2u);
  logging::get_logger("transformers").info("once");
  logging::get_logger("rovid_uve.x").info("twice");
  EXPECT_EQ(written(), "INFO:transformers:once\nINFO:rovid_uve.x:twice\ntwice\n");
}

TEST_F(SetupTest, OtherValuesGiveTheDefaultSetUp) {
  for (const char* value : {"VERBOSE", " DEBUG", ""}) {
    SCOPED_TRACE(value);
    logging::get_logger().clear_handlers();
    logging::get_logger().set_level(logging::WARNING);
    base::env::ScopedVar level("VIRAV_LOG_LEVEL", value);
    setup_cli_logging(stream_);
    EXPECT_EQ(logging::get_logger().level(), logging::WARNING);
    EXPECT_EQ(logging::get_logger().handlers().size(), 1u);
    EXPECT_EQ(name_filters(), 1);
  }
}

TEST_F(SetupTest, AnExistingNameFilterOverOtherPrefixesStopsTheSetUp) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", std::nullopt);
  auto handler = std::make_shared<logging::CaptureHandler>();
  handler->add_filter(NameFilter({"other"}));
  logging::get_logger().add_handler(handler);
  setup_cli_logging(stream_);
  EXPECT_EQ(logging::get_logger().handlers().size(), 1u);
}

TEST_F(SetupTest, StorageWarningsOfTheFutureKindAreIgnored) {
  base::env::ScopedVar level("VIRAV_LOG_LEVEL", std::nullopt);
  setup_cli_logging(stream_);
  warnings::Capture capture;
  warnings::warn("the Google-Cloud-Storage client changes", warnings::Category::Future);
  warnings::warn("google-cloud-storage", warnings::Category::Future);
  warnings::warn("something else changes", warnings::Category::Future);
  warnings::warn("google-cloud-storage is old", warnings::Category::User);
  EXPECT_EQ(capture.messages(warnings::Category::Future), std::vector<std::string>{"something else changes"});
  EXPECT_EQ(capture.count(warnings::Category::User), 1u);
}

TEST(NameFilterTest, PrefixesDecideAlone) {
  logging::Record record;
  record.level = logging::CRITICAL;
  record.name = "anything";
  EXPECT_TRUE(NameFilter({})(record));
  EXPECT_FALSE(NameFilter({""})(record));
  record.name = "roza_privacy.scan";
  EXPECT_FALSE(NameFilter(NOISY_LOGGERS)(record));
  record.name = "rovid_uve";
  EXPECT_TRUE(NameFilter(NOISY_LOGGERS)(record));
}

}  // namespace
}  // namespace rovid_uve::runner
