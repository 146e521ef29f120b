// Stored runs exported to transcript files.
#include "rovid_uve/utils/export.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "rovid_uve/client/agent_runs.hpp"
#include "support/golden.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace rovid_uve {
namespace {

using base::Json;
namespace d = export_detail;

const std::string kRunId = "3f0c2a4e-9b1d-4c6e-8a7f-0123456789ab";
const std::string kAgentId = "7d2e4f60-1a2b-4c3d-9e8f-abcdefabcdef";

Json run_payload() {
  return Json{{"id", kRunId},
              {"agent_id", kAgentId},
              {"run_type", "manual"},
              {"status", "success"},
              {"started_at", "2024-05-01T12:00:00Z"},
              {"completed_at", "2024-05-01T12:00:05.250000+00:00"},
              {"input", "R\u00e9sume \"this\"\n\tplease"},
              {"config", {{"model", ""}, {"llm", {{"model", "openai/gpt-4o"}}}, {"temperature", 0.1}}},
              {"created_at", "2024-05-01T12:00:00Z"},
              {"updated_at", "2024-05-01T12:00:06Z"},
              {"total_usage", {{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}}},
              {"model_usage", {{{"model_id", "gpt-4o"}, {"input_tokens", 10}}}},
              {"output",
               {{{"event_type", "final_response"}, {"content", "A"}},
                {{"event_type", "status"}, {"content", "B"}, {"metadata", Json::object()}, {"list", Json::array()}},
                {{"final", true}, {"content", ""}, {"metadata", {{"kind", "final_response"}, {"time", 1.0}}},
                 {"text", "\u65e5\u672c \u00e9\u0001"}}}}};
}

RunWithOutput run_of(const Json& payload) { return RunWithOutput::from_json(payload); }

TEST(RemoteExport, FetchedRunExportsToGoldenBytes) {
  zid_test::LoopbackServer server;
  server.on("GET", "/agents/" + kAgentId + "/runs/" + kRunId,
            zid_test::Reply::json(Json{{"success", true}, {"data", run_payload()}}));
  AgentRunsClient client({.api_url = server.url(), .api_key = "k", .load_env = false});
  const RunWithOutput run = client.get_run(kAgentId, kRunId);

  zid_test::TempDir dir;
  const auto destination = dir.path() / "a" / "b" / ("run_" + kRunId + ".jsonl");
  EXPECT_EQ(export_remote_transcript_jsonl(run, destination, {.agent_name = "Bot \u00e9"}), destination);
  const std::string bytes = base::fs::read_file(destination);
  zid_test::expect_golden("rendering/remote_export.jsonl", bytes);
  // Records are readable, in order, and the final output is the latest final
  // event with content.
  const Json meta = base::loads(bytes.substr(0, bytes.find("\n}\n") + 2));
  EXPECT_EQ(meta["model"], "openai/gpt-4o");
  EXPECT_EQ(meta["final_output"], "A");
  EXPECT_EQ(meta["run_id"], meta["server_run_id"]);
  EXPECT_EQ(meta["meta"]["event_count"], 3);
  EXPECT_TRUE(bytes.ends_with("}\n"));
  EXPECT_FALSE(bytes.ends_with("\n\n"));
}

TEST(RemoteExport, RunWithoutEventsScheduleOrCompletion) {
  Json payload = run_payload();
  payload["output"] = Json::array();
  payload.erase("completed_at");
  payload.erase("config");
  zid_test::TempDir dir;
  const auto destination = dir.path() / "run.jsonl";
  export_remote_transcript_jsonl(run_of(payload), destination);
  const std::string bytes = base::fs::read_file(destination);
  const Json meta = base::loads(bytes);
  EXPECT_EQ(bytes, base::dumps(meta, {.indent = 2, .ensure_ascii = false}) + "\n");
  EXPECT_EQ(meta["default_output"], "");
  EXPECT_EQ(meta["final_output"], "");
  EXPECT_EQ(meta["meta"]["event_count"], 0);
  EXPECT_EQ(meta["schedule_id"], nullptr);
  EXPECT_EQ(meta["meta"]["schedule_id"], nullptr);
  EXPECT_EQ(meta["finished_at"], nullptr);
  EXPECT_EQ(meta["config"], Json::object());
  EXPECT_EQ(meta["meta"]["config"], Json::object());
  EXPECT_EQ(meta["model"], nullptr);
  EXPECT_NE(bytes.find("\"config\": {}"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& item : meta.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "run_id", "agent_id", "agent_name", "model", "created_at",
                                            "default_output", "final_output", "total_usage", "model_usage",
                                            "server_run_id", "started_at", "finished_at", "meta", "source",
                                            "run_type", "schedule_id", "status", "input", "config", "updated_at"}));
}

TEST(RemoteExport, ExistingDestination) {
  zid_test::TempDir dir;
  const auto destination = dir.path() / "run.jsonl";
  base::fs::write_file_atomic(destination, "old");
  try {
    export_remote_transcript_jsonl(run_of(run_payload()), destination);
    FAIL() << "no error";
  } catch (const base::FileExistsError& error) {
    EXPECT_EQ(std::string(error.what()), "File already exists: " + destination.string());
  }
  EXPECT_EQ(base::fs::read_file(destination), "old");
  std::filesystem::create_directories(dir.path() / "dir");
  EXPECT_THROW(export_remote_transcript_jsonl(run_of(run_payload()), dir.path() / "dir"), base::FileExistsError);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
  export_remote_transcript_jsonl(run_of(run_payload()), destination, {.overwrite = true});
  EXPECT_TRUE(base::fs::read_file(destination).starts_with("{\n  \"type\": \"meta\""));
}

TEST(RemoteExport, RecordThatCannotBeWrittenLeavesTheOldFileWhole) {
  // An event nested deeper than the JSON writer goes fails the export after
  // the meta record was encoded; the file it was to replace stays as it was.
  Json deep = Json::array();
  for (int i = 0; i < 2100; ++i) deep = Json::array({std::move(deep)});
  Json payload = run_payload();
  payload["output"].push_back(Json{{"content", "x"}, {"deep", std::move(deep)}});
  const RunWithOutput run = run_of(payload);
  zid_test::TempDir dir;
  const auto destination = dir.path() / "run.jsonl";
  base::fs::write_file_atomic(destination, "previous export");
  EXPECT_THROW(export_remote_transcript_jsonl(run, destination, {.overwrite = true}), base::ValueError);
  EXPECT_TRUE(base::fs::read_file(destination) == "previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(RemoteExport, FailedWriteLeavesTheOldFileWhole) {
  zid_test::TempDir dir;
  const auto destination = dir.path() / "run.jsonl";
  base::fs::write_file_atomic(destination, "previous export");
  // A file size limit makes the write fail part way, for root as well.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(export_remote_transcript_jsonl(run_of(run_payload()), destination, {.overwrite = true}),
               base::OSError);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(base::fs::read_file(destination), "previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(RemoteExport, RelativeDestinationIsReturnedAsGiven) {
  zid_test::TempDir dir;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::filesystem::path relative = "out/../run.jsonl";
  const auto result = export_remote_transcript_jsonl(run_of(run_payload()), relative);
  std::filesystem::current_path(saved);
  EXPECT_EQ(result, relative);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "run.jsonl"));
}

TEST(RemoteExport, ModelExtraction) {
  struct Case {
    Json config;
    std::optional<std::string> model;
  };
  const Case cases[] = {
      {{{"model", "m"}, {"llm", {{"model", "x"}}}}, "m"},
      {{{"model", ""}, {"llm", {{"model", "openai/gpt-4o"}}}}, "openai/gpt-4o"},
      {{{"model", {{"name", "m"}}}, {"llm", {{"model", "x"}}}}, std::nullopt},
      {{{"model", 5}}, std::nullopt},
      {{{"llm", nullptr}}, std::nullopt},
      {{{"llm", {{"model", 3}}}}, std::nullopt},
      // A language-model entry that is not a mapping names no model.
      {{{"model", ""}, {"llm", "gpt-4o"}}, std::nullopt},
      {{{"llm", Json::array({"gpt-4o"})}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    Json payload = run_payload();
    payload["config"] = c.config;
    EXPECT_EQ(d::extract_model(run_of(payload)), c.model) << c.config.dump();
  }
}

TEST(RemoteExport, LanguageModelEntryThatIsNoMappingStillExports) {
  Json payload = run_payload();
  payload["config"] = Json{{"llm", "gpt-4o"}};
  zid_test::TempDir dir;
  const auto destination = dir.path() / "run.jsonl";
  export_remote_transcript_jsonl(run_of(payload), destination);
  EXPECT_EQ(base::loads(base::fs::read_file(destination).substr(0, base::fs::read_file(destination).find("\n}\n") + 2))["model"],
            nullptr);
  // A model passed in is used; an empty one means the configuration's.
  export_remote_transcript_jsonl(run_of(payload), destination, {.overwrite = true, .model = "given"});
  EXPECT_NE(base::fs::read_file(destination).find("\"model\": \"given\""), std::string::npos);
  payload["config"] = Json{{"model", "cfg"}};
  export_remote_transcript_jsonl(run_of(payload), destination, {.overwrite = true, .model = ""});
  EXPECT_NE(base::fs::read_file(destination).find("\"model\": \"cfg\""), std::string::npos);
}

TEST(RemoteExport, FinalOutputExtraction) {
  EXPECT_EQ(d::extract_final_output({Json{{"event_type", "final_response"}, {"content", "A"}},
                                     Json{{"event_type", "other"}, {"content", "B"}},
                                     Json{{"final", true}, {"content", ""}}}),
            "A");
  EXPECT_EQ(d::extract_final_output({Json{{"final", true}, {"content", "one"}}, Json{{"final", 1}, {"content", "two"}}}),
            "two");
  EXPECT_EQ(d::extract_final_output({Json{{"final", false}, {"content", "x"}}}), std::nullopt);
  EXPECT_EQ(d::extract_final_output({Json{{"final", true}, {"content", 42}}}), "42");
  EXPECT_EQ(d::extract_final_output({}), std::nullopt);
}

}  // namespace
}  // namespace rovid_uve
