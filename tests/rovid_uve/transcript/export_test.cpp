// The SDK's run-transcript export: controls, record shapes, file names and
// the bytes of the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <pwd.h>
#include <unistd.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "rovid_uve/transcript/_records.hpp"
#include "rovid_uve/transcript/export.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

namespace fs = std::filesystem;
using base::DateTime;
using base::Json;
using rovid_uve::ExportOptions;
using rovid_uve::resolve_export_options;

std::string golden(const char* name) {
  return base::fs::read_file(fs::path(ZID_TEST_DATA_DIR) / "transcript" / name);
}

// A scratch folder that is also the working directory while it exists.
class TempCwd {
 public:
  TempCwd() { fs::current_path(dir_.path()); }
  ~TempCwd() {
    std::error_code ec;  // back to where the test started; dir_ then removes the folder
    fs::current_path(old_, ec);
  }
  const fs::path& dir() const { return dir_.path(); }

 private:
  zid_test::TempDir dir_{"zid-transcript"};
  fs::path old_ = fs::current_path();
};

rovid_uve::TranscriptPayload payload(std::vector<Json> events, Json meta) {
  return rovid_uve::TranscriptPayload{
      .events = std::move(events),
      .default_output = "Rendered output",
      .final_output = "Final answer \u2713",
      .agent_id = "a1",
      .agent_name = "S\u00f8ren's agent",
      .model = "openai/gpt-4o-mini",
      .server_run_id = std::nullopt,
      .started_at = 12.5,
      .finished_at = 14.0,
      .created_at = DateTime::utc(2025, 1, 2, 3, 4, 5),
      .source = "sdk_remote",
      .meta = std::move(meta),
      .run_id = "run_abc234",
  };
}

std::vector<Json> golden_events() {
  return {
      Json{{"event_type", "agent_step"},
           {"content", "\u041f\u0440\u0438\u0432\u0435\u0442\nworld\t\"quoted\" \\ back"},
           {"metadata", {{"kind", "thinking"}, {"emoji", "\U0001F916"}}},
           {"ctrl", "\x01\x7f\u0085"}},
      Json{{"event_type", "final_response"},
           {"content", "Done \u2705"},
           {"path", rovid_uve::json_default(fs::path("/tmp/x y"))},
           {"when", rovid_uve::json_default(DateTime::utc(2024, 3, 1, 9, 0))},
           {"ratio", std::numeric_limits<double>::quiet_NaN()},
           {"limit", std::numeric_limits<double>::infinity()},
           {"tiny", -0.0001},
           {"hundred", 100.0}},
  };
}

Json golden_meta() {
  return Json{{"locale", "\u65e5\u672c\u8a9e"}, {"n", 1e-05},          {"big", 1e16},
              {"int", 1700000000},              {"list", Json::array()}, {"obj", Json::object()},
              {"nested", {{"k", {1, 2.5, true, nullptr}}}}};
}

TEST(TranscriptFile, GoldenBytes) {
  using rovid_uve::transcript_detail::render_transcript;
  EXPECT_EQ(render_transcript(payload({}, nullptr)), golden("no_events.jsonl"));
  EXPECT_EQ(render_transcript(payload(golden_events(), golden_meta())), golden("two_events.jsonl"));
}

TEST(TranscriptFile, WrittenUnderItsSuggestedName) {
  TempCwd tmp;
  const auto path = rovid_uve::transcript_detail::write_transcript_payload(
      payload(golden_events(), golden_meta()), tmp.dir());
  EXPECT_EQ(path, tmp.dir() / "zid-run-20250102_030405-run_abc234.jsonl");
  EXPECT_EQ(base::fs::read_file(path), golden("two_events.jsonl"));
  // Only the file itself is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.dir()), fs::directory_iterator()), 1);
  // A file of the same name is overwritten.
  const auto again = rovid_uve::transcript_detail::write_transcript_payload(payload({}, nullptr), tmp.dir());
  EXPECT_EQ(again, path);
  EXPECT_EQ(base::fs::read_file(path), golden("no_events.jsonl"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.dir()), fs::directory_iterator()), 1);
}

// The writer's inputs for the golden payload's run (its creation time
// without an offset, which the writer takes as UTC).
rovid_uve::SdkTranscript transcript(std::vector<Json> events, fs::path dir) {
  auto p = payload(std::move(events), golden_meta());
  return rovid_uve::SdkTranscript{
      .events = std::move(p.events),
      .created_at = DateTime(2025, 1, 2, 3, 4, 5),
      .final_output = p.final_output,
      .renderer_output = p.default_output,
      .agent_id = p.agent_id,
      .agent_name = p.agent_name,
      .model = p.model,
      .server_run_id = p.server_run_id,
      .started_at = p.started_at,
      .finished_at = p.finished_at,
      .meta = p.meta,
      .destination_dir = std::move(dir),
      .source = p.source,
  };
}

TEST(WriteSdkTranscript, FreshRunIdCreatedFoldersAndExactBytes) {
  TempCwd tmp;
  const fs::path dir = tmp.dir() / "deep" / "er";
  const auto path = rovid_uve::write_sdk_transcript(transcript(golden_events(), dir));
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(path.parent_path(), dir);
  std::smatch m;
  const std::string name = path.filename().string();
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(zid-run-20250102_030405-(run_[2-9a-hjkmnp-z]{6})\.jsonl)")))
      << name;
  // The file is the golden one with this run's fresh id.
  std::string expected = golden("two_events.jsonl");
  expected.replace(expected.find("run_abc234"), 10, m[1].str());
  EXPECT_EQ(base::fs::read_file(path), expected);

  // A second run gets its own file; a relative destination gives a relative path.
  const auto second = rovid_uve::write_sdk_transcript(transcript({}, "rel"));
  EXPECT_TRUE(second.is_relative());
  EXPECT_EQ(second.parent_path(), fs::path("rel"));
  EXPECT_TRUE(base::fs::read_file(second).ends_with("\"source\": \"sdk_remote\"\n}\n"));
}

TEST(WriteSdkTranscript, FileNameTimes) {
  TempCwd tmp;
  const struct {
    Json started_at;
    DateTime created_at;
    const char* time_part;
  } cases[] = {
      {12.5, DateTime(2025, 1, 2, 3, 4, 5), "20250102_030405"},
      {nullptr, DateTime(2025, 1, 2, 3, 4, 5, 123456), "20250102_030405.123456"},
      {1700000000, DateTime(2025, 1, 2, 3, 4, 5), "20231114_221320Z"},
      {1700000000.25, DateTime(2025, 1, 2, 3, 4, 5), "20231114_221320.250000Z"},
      {nullptr, DateTime(2025, 1, 2, 3, 4, 5, 0, std::chrono::hours(2)), "20250102_030405"},
  };
  for (const auto& c : cases) {
    auto t = transcript({}, tmp.dir() / "names");
    t.started_at = c.started_at;
    t.created_at = c.created_at;
    const auto name = rovid_uve::write_sdk_transcript(t).filename().string();
    EXPECT_TRUE(name.starts_with(std::string("zid-run-") + c.time_part + "-run_")) << name;
    EXPECT_EQ(name.size(), std::string("zid-run-").size() + std::strlen(c.time_part) + 17) << name;
  }
  // The meta record keeps the creation time's own offset.
  auto t = transcript({}, tmp.dir() / "offset");
  t.created_at = DateTime(2025, 1, 2, 3, 4, 5, 0, std::chrono::hours(2));
  const auto text = base::fs::read_file(rovid_uve::write_sdk_transcript(t));
  EXPECT_NE(text.find("\"created_at\": \"2025-01-02T03:04:05+02:00\""), std::string::npos);
}

TEST(WriteSdkTranscript, RefusesAFileAsDestination) {
  TempCwd tmp;
  std::ofstream(tmp.dir() / "taken") << "x";
  EXPECT_THAT([&] { rovid_uve::write_sdk_transcript(transcript({}, tmp.dir() / "taken")); },
              ThrowsMessage<base::ValueError>(
                  StrEq("Export destination must be a directory: " + (tmp.dir() / "taken").string())));
  EXPECT_THROW(rovid_uve::write_sdk_transcript(transcript({}, tmp.dir() / "taken" / "below")), base::OSError);
}

TEST(ResolveExportOptions, Table) {
  TempCwd tmp;
  const fs::path cwd = fs::current_path();
  std::ofstream(tmp.dir() / "file.txt") << "x";
  base::env::ScopedVar home("HOME", "/home/tester");
  using P = std::optional<fs::path>;
  EXPECT_EQ(resolve_export_options(false, std::nullopt), ExportOptions{});
  EXPECT_EQ(resolve_export_options(Json(0), std::nullopt), ExportOptions{});
  EXPECT_EQ(resolve_export_options(Json(""), std::nullopt), ExportOptions{});
  const struct {
    P export_dir;
    fs::path directory;
  } cases[] = {
      {std::nullopt, cwd / "zid-agent-runs"},
      {fs::path("out/runs"), cwd / "out" / "runs"},
      {fs::path("./out//runs/"), cwd / "out" / "runs"},
      {fs::path("../up"), cwd / ".." / "up"},
      {fs::path("/abs/dir"), "/abs/dir"},
      {fs::path("~/exports"), "/home/tester/exports"},
      {fs::path("~"), "/home/tester"},
      {fs::path(""), cwd},
  };
  for (const auto& c : cases) {
    const auto options = resolve_export_options(true, c.export_dir);
    EXPECT_TRUE(options.enabled);
    EXPECT_EQ(*options.directory, c.directory) << (c.export_dir ? c.export_dir->string() : "null");
  }
  EXPECT_FALSE(fs::exists(cwd / "zid-agent-runs"));  // nothing is created
  EXPECT_TRUE(resolve_export_options(Json("yes"), std::nullopt).enabled);
  if (const passwd* pw = ::getpwuid(::getuid())) {
    EXPECT_EQ(*resolve_export_options(true, fs::path(std::string("~") + pw->pw_name + "/x")).directory,
              fs::path(pw->pw_dir) / "x");
  }
  EXPECT_THROW(resolve_export_options(true, fs::path("~no-such-user-zid/x")), base::RuntimeError);
}

TEST(ResolveExportOptions, Refusals) {
  TempCwd tmp;
  for (const std::optional<fs::path>& dir : {std::optional<fs::path>(""), std::optional<fs::path>("out")}) {
    EXPECT_THAT([&] { resolve_export_options(false, dir); },
                ThrowsMessage<base::ValueError>(StrEq("export_dir can only be used when export=True")));
  }
  std::ofstream(tmp.dir() / "file.txt") << "x";
  fs::create_symlink(tmp.dir() / "file.txt", tmp.dir() / "link");
  for (const char* name : {"file.txt", "link"}) {
    try {
      resolve_export_options(true, fs::path(name));
      FAIL();
    } catch (const base::ValueError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Export destination must be a directory: " + (fs::current_path() / name).string());
    }
  }
  EXPECT_EQ(rovid_uve::ASYNC_EXPORT_NOT_SUPPORTED_MSG,
            "Transcript export is not supported for async runs in MVP. Use Agent.run(..., export=True) instead.");
}

TEST(TranscriptRecords, Shapes) {
  const auto meta = rovid_uve::build_meta_record(payload({}, nullptr));
  std::vector<std::string> keys;
  for (auto it = meta.begin(); it != meta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "run_id", "agent_id", "agent_name", "model", "created_at",
                                            "default_output", "final_output", "server_run_id", "started_at",
                                            "finished_at", "meta", "source"}));
  EXPECT_EQ(meta["type"], "meta");
  const auto event = rovid_uve::wrap_event_record(Json{{"a", 1}});
  EXPECT_EQ(base::dumps(event), R"({"type": "event", "event": {"a": 1}})");
  EXPECT_EQ(base::dumps(rovid_uve::wrap_event_record(Json("plain"))), R"({"type": "event", "event": "plain"})");
  EXPECT_EQ(rovid_uve::json_default(Json(1.5)), Json(1.5));
  EXPECT_EQ(rovid_uve::json_default(std::string("t")), Json("t"));
}

TEST(NormaliseFilenameTimestamp, Cases) {
  using rovid_uve::normalise_filename_timestamp;
  EXPECT_EQ(*normalise_filename_timestamp(Json(1700000000)), "2023-11-14T22:13:20Z");
  EXPECT_EQ(*normalise_filename_timestamp(Json("2024-05-01T12:00:00+02:00")), "2024-05-01T10:00:00Z");
  EXPECT_EQ(*normalise_filename_timestamp(DateTime(2000, 1, 1)), "2000-01-01T00:00:00Z");
  EXPECT_FALSE(normalise_filename_timestamp(DateTime(1999, 12, 31, 23, 59, 59)).has_value());
  EXPECT_FALSE(normalise_filename_timestamp(Json("1999-06-01T00:00:00Z")).has_value());
  EXPECT_FALSE(normalise_filename_timestamp(Json(12.5)).has_value());
  EXPECT_FALSE(normalise_filename_timestamp(Json(nullptr)).has_value());
}

TEST(RunIdsAndNames, Forms) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto id = rovid_uve::generate_run_id();
    ASSERT_TRUE(std::regex_match(id, std::regex("run_[2-9a-hjkmnp-z]{6}"))) << id;
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 190u);
  EXPECT_EQ(rovid_uve::generate_run_id(0).size(), 8u);
  EXPECT_EQ(rovid_uve::generate_run_id(std::nullopt).size(), 8u);
  EXPECT_EQ(rovid_uve::generate_run_id(100).size(), 20u);
  EXPECT_EQ(rovid_uve::generate_run_id(10).size(), 14u);

  using rovid_uve::suggest_filename;
  EXPECT_EQ(suggest_filename(Json{{"run_id", "a/b c"}, {"started_at", "2024-05-01T10:00:00Z"}}),
            "zid-run-20240501_100000Z-a-b-c.jsonl");
  EXPECT_EQ(suggest_filename(Json{{"run_id", "r"}, {"started_at", 0}, {"created_at", "2024-05-01T10:00:00+00:00"}}),
            "zid-run-20240501_100000-r.jsonl");
  EXPECT_TRUE(std::regex_match(suggest_filename(nullptr),
                               std::regex(R"(zid-run-\d{8}_\d{6}(\.\d{6})?-run_[2-9a-z]{6}\.jsonl)")));
  EXPECT_TRUE(std::regex_match(suggest_filename(Json{{"run_id", ""}, {"created_at", "x"}}),
                               std::regex(R"(zid-run-x-run_[2-9a-z]{6}\.jsonl)")));
}

}  // namespace
