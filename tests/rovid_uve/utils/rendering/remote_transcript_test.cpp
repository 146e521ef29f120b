// Runs stored on the platform, fetched over the loopback platform, printed
// as transcripts.
#include "rovid_uve/utils/rendering/remote_transcript.hpp"

#include <gtest/gtest.h>

#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/utils/rendering.hpp"
#include "support/golden.hpp"
#include "support/loopback_server.hpp"
#include "support/scoped_tz.hpp"

namespace rovid_uve {
namespace {

using base::DateTime;
using base::Json;
namespace d = remote_transcript_detail;

const std::string kRunId = "3f0c2a4e-9b1d-4c6e-8a7f-0123456789ab";
const std::string kAgentId = "7d2e4f60-1a2b-4c3d-9e8f-abcdefabcdef";

Json stored_run() {
  return Json{
      {"id", kRunId},
      {"agent_id", kAgentId},
      {"run_type", "schedule"},
      {"schedule_id", "aa11bb22-cc33-4d44-8e55-ff6677889900"},
      {"status", "success"},
      {"started_at", "2024-05-01T12:00:00Z"},
      {"completed_at", "2024-05-01T13:02:05.500000Z"},
      {"input", "Summarise [bold]the[/bold] news"},
      {"config", {{"llm", {{"model", "openai/gpt-4o"}}}}},
      {"created_at", "2024-05-01T12:00:00Z"},
      {"updated_at", "2024-05-01T13:02:06Z"},
      {"total_usage", {{"input_tokens", 1700}, {"output_tokens", 250}, {"total_tokens", 1950}}},
      {"model_usage",
       {{{"model_id", "[bold]openai/gpt-4o"},
         {"input_tokens", 1700},
         {"output_tokens", 250},
         {"total_tokens", 1950},
         {"input_token_details", {{"cache_read", 1500}}},
         {"output_token_details", {{"reasoning", 100}}}}}},
      {"output",
       {{{"event_type", "status_update"},
         {"status", "running"},
         {"metadata", {{"kind", "status"}}},
         {"received_at", "2024-05-01T12:00:00.250Z"}},
        {{"event_type", "agent_step"},
         {"metadata", {{"kind", "agent_step"}, {"step_id", "s1"}, {"tool_info", "{\"name\": \"search\"}"}}},
         {"received_at", "2024-5-1T12:0:1.75Z"}},
        {{"event_type", "final_response"},
         {"content", "Voil\u00e0 \u2014 \u65e5\u672c"},
         {"final", true},
         {"metadata", {{"kind", "final_response"}, {"time", 61.5}}},
         {"received_at", "2024-05-01T14:00:02+02:00"}}}}};
}

TEST(RemoteTranscript, FetchedRunRendersAsGoldenAt80) {
  zid_test::LoopbackServer server;
  server.on("GET", "/agents/" + kAgentId + "/runs/" + kRunId,
            zid_test::Reply::json(Json{{"success", true}, {"data", stored_run()}}));
  AgentRunsClient client({.api_url = server.url(), .api_key = "k", .load_env = false});
  const RunWithOutput run = client.get_run(kAgentId, kRunId);

  zid_test::ScopedTimeZone tz("ICT-7");
  auto console = console::Console::capture(80);
  render_remote_sse_transcript(run, *console, {.fallback_model = "unused"});
  zid_test::expect_golden("rendering/remote_transcript_80_plain.txt", console->captured());
  auto colored = console::Console::capture(80, console::ColorSystem::truecolor);
  render_remote_sse_transcript(run, *colored);
  zid_test::expect_golden("rendering/remote_transcript_80_truecolor.txt", colored->captured());
}

RunWithOutput bare_run() {
  Json run = stored_run();
  run.erase("schedule_id");
  run.erase("completed_at");
  run.erase("total_usage");
  run.erase("model_usage");
  run["run_type"] = "manual";
  run["output"] = Json::array();
  return RunWithOutput::from_json(run);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(RemoteTranscript, RunWithoutScheduleCompletionUsageOrEvents) {
  auto console = console::Console::capture(80);
  render_remote_sse_transcript(bare_run(), *console);
  EXPECT_EQ(lines_of(console->captured()),
            (std::vector<std::string>{"Run: " + kRunId, "Agent: " + kAgentId, "Status: success", "Type: manual",
                                      "Schedule: \u2014", "Started: 2024-05-01T12:00:00+00:00", "",
                                      "No SSE events available for this run."}));
  console->clear_captured();
  render_remote_sse_transcript(bare_run(), *console, {.show_metadata = false});
  EXPECT_EQ(console->captured(), "No SSE events available for this run.\n");
}

TEST(RemoteTranscript, OnlyPerModelUsageAndDetailIndents) {
  Json payload = stored_run();
  payload.erase("total_usage");
  payload["output"] = Json::array();
  auto console = console::Console::capture(80);
  render_remote_sse_transcript(RunWithOutput::from_json(payload), *console);
  const auto lines = lines_of(console->captured());
  const std::vector<std::string> usage(lines.begin() + 8, lines.begin() + 19);
  EXPECT_EQ(usage, (std::vector<std::string>{"Usage", "Per Model", "  [bold]openai/gpt-4o", "    Input: 1,700",
                                             "      Cached: 1,500", "      Uncached: 200", "    Output: 250",
                                             "      Reasoning: 100", "      Response: 150", "    Total: 1,950", ""}));
}

TEST(RemoteTranscript, ServerValuesAreNotReadAsMarkup) {
  Json payload = stored_run();
  payload["output"] = Json::array();
  payload.erase("total_usage");
  payload["model_usage"] = Json::array({Json{{"model_id", "[red]x[/red]\\"}, {"input_tokens", "[b]"}}});
  auto console = console::Console::capture(80);
  render_remote_sse_transcript(RunWithOutput::from_json(payload), *console);
  const auto lines = lines_of(console->captured());
  EXPECT_EQ(lines[10], "  [red]x[/red]\\");
  EXPECT_EQ(lines[11], "    Input: -");
}

TEST(RemoteTranscript, ReceivedTimeForms) {
  struct Case {
    Json received_at;
    std::optional<std::string> iso;
  };
  const Case cases[] = {
      {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00+00:00"},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T12:00:00+02:00"},
      {"2024-05-01T12:00:00", "2024-05-01T12:00:00+00:00"},
      {"2024-5-1T9:05:00.25Z", "2024-05-01T09:05:00.250000+00:00"},
      {"2024-5-1T9:05:00Z", std::nullopt},
      {"2024-5-1T9:05:00.25Zx", std::nullopt},
      {"", std::nullopt},
      {"not a date", std::nullopt},
      {1714564800, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = d::parse_event_received_timestamp(Json{{"received_at", c.received_at}});
    ASSERT_EQ(result.has_value(), c.iso.has_value()) << c.received_at.dump();
    if (result) {
      EXPECT_EQ(result->isoformat(), *c.iso) << c.received_at.dump();
    }
  }
  EXPECT_FALSE(d::parse_event_received_timestamp(Json{{"content", "x"}}));
}

TEST(RemoteTranscript, RendererClassUsesItsConsoleAndNoFallbackModel) {
  Json payload = stored_run();
  payload.erase("model_usage");
  payload["config"] = Json::object();
  payload["output"] = Json::array();
  auto console = console::Console::capture(80);
  RemoteSSETranscriptRenderer renderer(console);
  renderer.render(RunWithOutput::from_json(payload));
  EXPECT_NE(console->captured().find("  unknown model\n"), std::string::npos) << console->captured();
  EXPECT_NE(RemoteSSETranscriptRenderer().console(), nullptr);
  EXPECT_EQ(rendering::kPublicNames.size(), 10u);
}

}  // namespace
}  // namespace rovid_uve
