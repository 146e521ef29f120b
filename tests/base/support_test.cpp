// Errors, tri-state values, warnings, logging and atomic files.
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/logging.hpp"
#include "base/record.hpp"
#include "base/secret.hpp"
#include "base/tristate.hpp"
#include "base/warnings.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

TEST(Errors, KindsCausesAndTextForms) {
  try {
    try {
      throw base::ValueError("inner");
    } catch (...) {
      throw base::ImportError("outer", std::current_exception());
    }
  } catch (const base::ImportError& e) {
    EXPECT_EQ(base::describe(e), "ImportError: outer");
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const base::ValueError& inner) {
      EXPECT_STREQ(inner.what(), "inner");
    }
  }
  const base::KeyError key("missing");
  EXPECT_STREQ(key.what(), "'missing'");
  EXPECT_EQ(key.key(), "missing");
  EXPECT_NE(dynamic_cast<const base::LookupError*>(&key), nullptr);
  const base::FileNotFoundError nf("gone");
  EXPECT_NE(dynamic_cast<const base::OSError*>(&nf), nullptr);
  EXPECT_EQ(base::describe(base::RuntimeError("")), "RuntimeError");
}

TEST(Tristate, ThreeStates) {
  base::Tristate<int> unset;
  base::Tristate<int> null = base::null;
  base::Tristate<int> value = 5;
  EXPECT_TRUE(unset.is_unset());
  EXPECT_FALSE(unset.is_set());
  EXPECT_TRUE(null.is_null());
  EXPECT_TRUE(null.is_set());
  EXPECT_TRUE(value.has_value());
  EXPECT_EQ(*value, 5);
  EXPECT_EQ(null.value_or(7), 7);
  EXPECT_FALSE(null.to_optional());
  EXPECT_THROW((void)unset.value(), std::logic_error);
  EXPECT_EQ(base::Tristate<std::string>::from_optional(std::nullopt), base::Tristate<std::string>(base::null));
  EXPECT_NE(unset, null);
}

TEST(Secret, NeverPrintsItsValue) {
  base::SecretStr s("hunter2");
  EXPECT_EQ(s.str(), "**********");
  EXPECT_EQ(s.repr(), "SecretStr('**********')");
  EXPECT_EQ(s.get_secret_value(), "hunter2");
  EXPECT_EQ(base::SecretStr("").str(), "");
}

TEST(Warnings, CaptureSeesEveryWarningInOrder) {
  base::warnings::Capture outer;
  {
    base::warnings::Capture capture;
    base::warnings::deprecated("old form");
    base::warnings::warn("odd input");
    base::warnings::deprecated("old form");
    const auto seen = capture.warnings();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(capture.messages(base::warnings::Category::Deprecation),
              (std::vector<std::string>{"old form", "old form"}));
    EXPECT_EQ(base::warnings::category_name(seen[1].category), "UserWarning");
  }
  base::warnings::warn("after");
  EXPECT_EQ(outer.warnings().size(), 1u);
}

TEST(Warnings, StackLevelIsKeptAndTheDefaultSinkIsStandardError) {
  {
    base::warnings::Capture capture;
    base::warnings::deprecated("old form");
    base::warnings::warn("odd input", base::warnings::Category::User, 3);
    const auto seen = capture.warnings();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].stacklevel, 2);
    EXPECT_EQ(seen[1].stacklevel, 3);
  }
  testing::internal::CaptureStderr();
  base::warnings::deprecated("Use Client instead");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DeprecationWarning: Use Client instead\n");
}

TEST(Logging, HierarchyLevelsAndLazyFormatting) {
  auto& child = base::logging::get_logger("zidtest.a.b");
  auto& parent = base::logging::get_logger("zidtest.a");
  EXPECT_EQ(child.parent(), &parent);
  base::logging::Capture capture("zidtest", base::logging::INFO);
  child.debug("hidden %s", "x");
  child.info("Retry scheduled error_code=%s attempt=%s", "SDK_SERVER_ERROR", 1);
  parent.warning("plain %d%%", 5);
  child.set_propagate(false);
  child.error("not propagated");
  child.set_propagate(true);
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                    "Retry scheduled error_code=SDK_SERVER_ERROR attempt=1", "plain 5%"}));
  EXPECT_EQ(capture.entries()[0].name, "zidtest.a.b");
  EXPECT_EQ(child.effective_level(), base::logging::INFO);
}

TEST(Logging, FiltersAndFormat) {
  base::logging::Record r;
  r.name = "x";
  r.level = base::logging::WARNING;
  r.msg = "v=%s";
  r.args = {std::optional<int>().has_value() ? base::Json(1) : base::Json(nullptr)};
  EXPECT_EQ(base::logging::format_record("%(levelname)s:%(name)s:%(message)s", r), "WARNING:x:v=None");
  auto& logger = base::logging::get_logger("zidtest.filtered");
  base::logging::Capture capture("zidtest.filtered");
  logger.add_filter([](const base::logging::Record& rec) { return rec.msg.find("noise") == std::string::npos; });
  logger.info("noise");
  logger.info("signal");
  logger.clear_filters();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"signal"});
}

TEST(Logging, HandlerLevelsAndTheLastResort) {
  auto& logger = base::logging::get_logger("zidtest.lastresort");
  logger.set_propagate(false);
  logger.set_level(base::logging::DEBUG);
  // Without any handler, only WARNING and above reach standard error.
  testing::internal::CaptureStderr();
  logger.info("quiet %s", "info");
  logger.warning("loud %s", "warning");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud warning\n");

  auto handler = std::make_shared<base::logging::CaptureHandler>();
  handler->set_level(base::logging::ERROR);
  logger.add_handler(handler);
  testing::internal::CaptureStderr();
  logger.warning("below the handler's level");
  logger.error("kept");
  // A handler was found, so nothing goes to the last resort.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(handler->messages(), std::vector<std::string>{"kept"});
  logger.remove_handler(handler);
  logger.set_level(base::logging::NOTSET);
  logger.set_propagate(true);
}

TEST(RecordErrors, ReportsEveryField) {
  base::FieldErrors errors("Settings");
  errors.check("a", [] { throw base::ValueError("a is bad"); });
  errors.check("b", [] {});
  errors.check("c", [] { throw base::TypeError("c wrong"); });
  try {
    errors.raise_if_any();
    FAIL();
  } catch (const base::RecordValidationError& e) {
    EXPECT_EQ(e.errors().size(), 2u);
    EXPECT_STREQ(e.what(),
                 "2 validation errors for Settings\na\n  Value error, a is bad\nc\n  Type error, c wrong");
  }
}

class AtomicFile : public ::testing::Test {
 protected:
  zid_test::TempDir tmp_{"zid-fs"};
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(AtomicFile, WritesModeAndLeavesNoTemporaryFiles) {
  const auto file = dir_ / "config.yaml";
  base::fs::write_file_atomic(file, "one", 0600);
  base::fs::write_file_atomic(file, "two", 0600);
  EXPECT_EQ(base::fs::read_file(file), "two");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(AtomicFile, FailureKeepsTheOldFile) {
  const auto file = dir_ / "keep.json";
  base::fs::write_file_atomic(file, "old");
  // A directory in place of the target makes the rename fail.
  const auto blocked = dir_ / "blocked";
  std::filesystem::create_directories(blocked / "inner");
  EXPECT_THROW(base::fs::write_file_atomic(blocked, "new"), base::OSError);
  EXPECT_EQ(base::fs::read_file(file), "old");
  EXPECT_TRUE(std::filesystem::exists(blocked / "inner"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(AtomicFile, ErrorsNameThePathInQuotes) {
  const auto missing = dir_ / "it's missing";
  EXPECT_THAT([&] { base::fs::read_file(missing); },
              ThrowsMessage<base::FileNotFoundError>(
                  StrEq("[Errno 2] No such file or directory: \"" + missing.string() + "\"")));
  EXPECT_THROW(base::fs::read_file(dir_), base::IsADirectoryError);
  EXPECT_THROW(base::fs::write_file_atomic(dir_ / "no" / "such" / "dir.json", "x"), base::FileNotFoundError);
}

TEST(Env, ScopedVarRestores) {
  {
    base::env::ScopedVar v("ZID_TEST_SCOPED", "1");
    EXPECT_EQ(base::env::get("ZID_TEST_SCOPED"), "1");
  }
  EXPECT_FALSE(base::env::is_set("ZID_TEST_SCOPED"));
}

}  // namespace
