// Run events: decoding and classification, the run's metadata as the
// renderer is told it, and the structured result of a finished run.
#include "rovid_uve/client/run_rendering.hpp"

#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "http/response.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using M = AgentRunRenderingManager;

Json sse(std::string data) { return Json{{"event", "message"}, {"id", nullptr}, {"data", std::move(data)}}; }

struct RecordingRenderer : RunMetadataListener {
  std::vector<Json> announced;
  void on_start(const Json& meta) override { announced.push_back(meta); }
};

TEST(RunEvents, Decoding) {
  base::logging::Capture logs("rovid_uve.client.run_rendering");
  const M manager;
  EXPECT_EQ(manager._parse_event(sse(R"({"content": "hi"})")), (Json{{"content", "hi"}}));
  EXPECT_FALSE(manager._parse_event(sse("")));
  EXPECT_FALSE(manager._parse_event(sse("[DONE]")));
  EXPECT_EQ(logs.messages().size(), 2u);
  EXPECT_EQ(logs.messages().front(), "Non-JSON SSE fragment skipped");
  EXPECT_FALSE(manager._parse_event(sse("null")));
  EXPECT_EQ(logs.messages().size(), 2u);
  EXPECT_FALSE(manager._parse_event(Json::object()));
  EXPECT_EQ(manager._parse_event(Json{{"content", "local"}}), (Json{{"content", "local"}}));
  EXPECT_EQ(manager._parse_event(Json{{"data", R"({"a": 1})"}, {"content", "x"}}), (Json{{"a", 1}}));
}

TEST(RunEvents, Classification) {
  const auto ev = [](const char* text) { return Json::parse(text); };
  EXPECT_EQ(M::_get_event_kind(ev(R"({"metadata": {"kind": ""}, "event_type": "usage"})")), "usage");
  EXPECT_EQ(M::_get_event_kind(ev(R"({"metadata": {"kind": "run_info"}, "event_type": "token"})")), "run_info");
  EXPECT_FALSE(M::_get_event_kind(ev(R"({"metadata": null})")));
  EXPECT_EQ(M::_get_event_kind(ev(R"({"event_type": "token"})")), "token");
  EXPECT_FALSE(M::_is_token_event(ev(R"({"event_type": "token"})")));
  EXPECT_TRUE(M::_is_token_event(ev(R"({"metadata": {"kind": "Token"}})")));
  struct Case {
    const char* event;
    bool final;
    bool forwarded_terminal;
  };
  const Case cases[] = {
      {R"({"metadata": {"kind": "final_response"}})", true, false},
      {R"({"metadata": {"kind": "FINAL_RESPONSE"}})", false, false},
      {R"({"metadata": {"kind": "FINAL_RESPONSE", "is_sub_agent_event": true}})", false, true},
      {R"({"metadata": {"kind": "final_response", "is_sub_agent_event": true}, "is_final": true})", false, true},
      {R"({"metadata": {"kind": "error", "is_sub_agent_event": "true"}})", true, false},
      {R"({"is_final": "true"})", false, false},
      {R"({"is_final": 1})", false, false},
      {R"({"final": true, "metadata": {"kind": "token"}})", true, false},
      {R"({"event_type": "step_limit_exceeded"})", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(M::_is_final_event(ev(c.event)), c.final) << c.event;
    EXPECT_EQ(M::_is_forwarded_sub_agent_terminal_event(ev(c.event)), c.forwarded_terminal) << c.event;
  }
  EXPECT_TRUE(M::_is_hitl_pending_event(ev(R"({"metadata": {"hitl": {"required": true, "decision": "pending"}}})")));
  for (const char* not_pending : {R"({"metadata": {"hitl": {"required": "true", "decision": "pending"}}})",
                                  R"({"metadata": {"hitl": {"required": true, "decision": "Pending"}}})",
                                  R"({"metadata": {"hitl": {"required": true, "decision": "approved"}}})",
                                  R"({"metadata": null})"}) {
    EXPECT_FALSE(M::_is_hitl_pending_event(ev(not_pending))) << not_pending;
  }
  EXPECT_FALSE(M::_extract_content_string(ev(R"({"content": 0})")));
  EXPECT_EQ(M::_extract_content_string(ev(R"({"content": "0"})")), "0");
  EXPECT_FALSE(_has_visible_text(Json(" \n ")));
  EXPECT_FALSE(_has_visible_text(Json(5)));
  EXPECT_TRUE(_has_visible_text(Json(" a ")));
}

TEST(RunMetadata, IdentifiersModelAndAnnouncements) {
  const M manager;
  RecordingRenderer renderer;
  Json meta = manager.build_initial_metadata("agent-1", "hello", Json::object());
  EXPECT_EQ(base::dumps(meta), R"({"agent_id": "agent-1", "agent_name": "agent-1", "model": null, )"
                               R"("request_id": null, "run_id": null, "input_message": "hello"})");
  EXPECT_EQ(manager.build_initial_metadata("a", "m", Json{{"agent_name", nullptr}})["agent_name"], nullptr);

  http::Headers headers;
  headers.set("x-request-id", "");
  headers.set("X-Run-Id", "run-h");
  manager._capture_request_id(http::Response(200, headers, ""), meta, renderer);
  EXPECT_EQ(meta["request_id"], "run-h");
  EXPECT_EQ(meta["run_id"], "run-h");
  ASSERT_EQ(renderer.announced.size(), 1u);
  manager._capture_request_id(http::Response(200, http::Headers(), ""), meta, renderer);
  EXPECT_EQ(renderer.announced.size(), 1u);

  // A later final response's run id replaces the header's; its content
  // replaces what the tokens built up; a forwarded one changes nothing.
  auto handled = manager._handle_metadata_kind(
      "final_response", Json{{"content", "done"}, {"metadata", Json{{"run_id", "run-e"}}}}, "tok tok", Json::object(),
      meta, renderer);
  ASSERT_TRUE(handled);
  EXPECT_EQ(handled->final_text, "done");
  EXPECT_EQ(meta["run_id"], "run-e");
  EXPECT_EQ(meta["request_id"], "run-h");
  handled = manager._handle_metadata_kind(
      "final_response", Json{{"content", "sub"}, {"run_id", "sub-run"}, {"metadata", Json{{"is_sub_agent_event", true}}}},
      "done", Json::object(), meta, renderer);
  EXPECT_EQ(handled->final_text, "done");
  EXPECT_EQ(meta["run_id"], "run-e");
  handled = manager._handle_metadata_kind("usage", Json{{"usage", Json{{"input_tokens", 5}}}}, "", Json::object(), meta,
                                          renderer);
  handled = manager._handle_metadata_kind("usage", Json{{"usage", Json{{"input_tokens", 7}}}}, "", handled->stats_usage,
                                          meta, renderer);
  EXPECT_EQ(handled->stats_usage, (Json{{"input_tokens", 7}}));
  const std::size_t before = renderer.announced.size();
  manager._handle_metadata_kind("run_info", Json{{"model", "gpt"}, {"run_id", "r2"}}, "", Json::object(), meta, renderer);
  EXPECT_EQ(renderer.announced.size(), before + 2);
  EXPECT_EQ(meta["model"], "gpt");
  EXPECT_FALSE(manager._handle_metadata_kind("Usage", Json::object(), "", Json::object(), meta, renderer));
  EXPECT_FALSE(manager._handle_metadata_kind(std::nullopt, Json::object(), "", Json::object(), meta, renderer));
}

TEST(RunResult, UsageRules) {
  const auto usage_of = [](Json stats, std::vector<Json> events) {
    const TokenUsage u = build_agent_run_result({.final_text = "x", .stats_usage = std::move(stats), .events = std::move(events)}).usage;
    return std::to_string(u.input_tokens) + "/" + std::to_string(u.output_tokens) + "/" + std::to_string(u.total_tokens);
  };
  EXPECT_EQ(usage_of(Json::object(), {}), "0/0/0");
  EXPECT_EQ(usage_of(Json{{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 30}},
                     {Json{{"usage", Json{{"input_tokens", 99}}}}}),
            "10/5/15");
  EXPECT_EQ(usage_of(Json{{"input_tokens", 10}, {"output_tokens", 5}},
                     {Json{{"usage", Json{{"input_tokens", 12}, {"output_tokens", 6}}}}}),
            "12/6/18");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"prompt_tokens", 3}, {"completion_tokens", 2}},
                                      Json{{"prompt_tokens", 3}, {"completion_tokens", 2}}}),
            "6/4/10");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"usage", Json{{"prompt_tokens", 7}}}}}), "0/0/0");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"usage", Json{{"input_tokens", 1}}}, {"prompt_tokens", 50}}}), "1/0/1");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"metadata", Json{{"step_usage", Json{{"input_tokens", 1}}},
                                                             {"total_usage", Json{{"input_tokens", 9}}}}}}}),
            "1/0/1");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"metadata", Json{{"input_tokens", 4}, {"prompt_tokens", 1}}}}}), "5/0/5");
  EXPECT_EQ(usage_of(Json::object(), {Json{{"metadata", Json{{"usage", Json{{"output_tokens", 2}}}}},
                                           {"content", Json{{"input_tokens", 3}}}}}),
            "3/2/5");
}

TEST(RunResult, StepsNamesModelsAndIdentifiers) {
  const std::vector<Json> events = {
      Json{{"metadata", Json{{"kind", "token"}}}},
      Json{{"metadata", Json{{"kind", "agent_step"}}}, {"content", "thinking"}},
      Json{{"content", "no metadata"}},
      Json{{"metadata", Json{{"kind", "tool_call"},
                             {"tool_name", ""},
                             {"tool_info", Json{{"tool_calls", Json::array({Json{{"name", "search"}, {"args", "{}"}}})}}}}}},
      Json{{"event_type", "tool_call"}},
  };
  const AgentRunResult r = build_agent_run_result({.final_text = "",
                                                   .meta = Json{{"agent_id", "a1"}, {"agent_name", "a1"}, {"model", nullptr},
                                                                {"request_id", "req-m"}, {"run_id", nullptr}},
                                                   .started_monotonic = 100.25,
                                                   .finished_monotonic = 103.75,
                                                   .events = events,
                                                   .request_id = ""});
  EXPECT_EQ(r.text, "No agent response received.");
  ASSERT_EQ(r.steps.size(), 2u);
  EXPECT_EQ(r.steps[0].step_id, "1");
  EXPECT_EQ(r.steps[0].tool_output, "thinking");
  EXPECT_EQ(r.steps[1].step_id, "3");
  EXPECT_EQ(r.steps[1].status, "finished");
  EXPECT_EQ(r.steps[1].tool_name, "search");
  EXPECT_FALSE(r.steps[1].tool_args);
  EXPECT_EQ(r.duration_seconds, 3.5);
  EXPECT_EQ(r.request_id, "req-m");
  EXPECT_EQ(r.run_id, "");
  EXPECT_EQ(r.agent_name, "a1");
  EXPECT_EQ(r.events.size(), events.size());

  const std::vector<Json> named = {Json{{"model", ""}, {"model_id", "hidden"}, {"metadata", Json{{"model_name", "m-2"}, {"agent_name", "Helper"}}}}};
  const AgentRunResult n = build_agent_run_result(
      {.final_text = "ok", .meta = Json{{"agent_id", "a1"}, {"agent_name", "a1"}, {"model", nullptr}}, .events = named});
  EXPECT_EQ(n.model, "m-2");
  EXPECT_EQ(n.agent_name, "Helper");
  EXPECT_EQ(build_agent_run_result({.final_text = "ok", .meta = Json{{"agent_id", "a1"}}}).agent_name, "a1");
  EXPECT_EQ(build_agent_run_result({.final_text = "ok", .started_monotonic = std::nullopt, .finished_monotonic = 5.0})
                .duration_seconds,
            0.0);
}

}  // namespace
