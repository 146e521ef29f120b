// The rules that read one step event: kinds, statuses, failures, durations,
// identifiers, tool names and arguments, and the splitting of batches.
#include <gtest/gtest.h>

#include "rovid_uve/utils/rendering/steps/detail/event_processor_internal.hpp"

namespace rovid_uve::steps_detail {
namespace {

using base::Json;

TEST(StepKinds, Derivation) {
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
  struct Case {
    std::string tool;
    Json metadata;
    std::string kind;
  } cases[] = {
      {"Agent_Thinking_x", {{"kind", "tool_call"}}, "thinking"},
      {"", {{"kind", "AGENT_THINKING_STEP"}}, "thinking"},
      {"search", {{"kind", "AGENT_THINKING_STEP"}}, "tool"},
      {"DELEGATE_TO_x", {{"kind", "anything"}}, "delegate"},
      {"delegate x", Json::object(), "delegate"},
      {"delegatex", {{"kind", "agent_step"}}, "delegate"},
      {"delegatex", {{"kind", "tool_call"}}, "tool_call"},
      {"writer", {{"kind", "agent_step"}, {"agent_name", "writer"}}, "agent"},
      {"Writer", {{"kind", "agent_step"}, {"agent_name", "writer"}}, "tool"},
      {"", {{"kind", "agent_step"}}, "agent_step"},
      {uuid, {{"kind", "agent_step"}}, "agent"},
      {"0123456789abcdef0123456789abcdef", {{"kind", "agent_step"}}, "agent"},
      {"0123456789abcdef0123456789abcd", {{"kind", "agent_step"}}, "tool"},
      {"0123456789abcdef0123456789abcdef01", {{"kind", "agent_step"}}, "tool"},
      {"agent_planner", {{"kind", "tool_call"}}, "agent"},
      {"agent_planner", Json::object(), "agent"},
      {"agent_planner", {{"kind", "agent_thinking_step"}}, "tool"},
      {"lookup", {{"kind", "TOOL_CALL"}}, "tool_call"},
      {"lookup", Json::object(), "tool"},
      {"lookup", {{"kind", 5}}, "tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.metadata.dump());
    EXPECT_EQ(_derive_step_kind(c.tool, c.metadata), c.kind);
  }
  EXPECT_TRUE(_looks_like_uuid("0123456789abcdef0123456789abcdef0123"));
  EXPECT_TRUE(_looks_like_uuid("--0123456789ABCDEF0123456789abcdef--"));
  EXPECT_FALSE(_looks_like_uuid(""));
}

TEST(StepStatuses, Normalisation) {
  struct Case {
    Json meta, event, state;
    std::string status;
  } cases[] = {
      {"Completed", nullptr, nullptr, "finished"},
      {"weird", "ERROR", nullptr, "failed"},
      {" running", nullptr, nullptr, "running"},
      {nullptr, nullptr, nullptr, "running"},
      {3, nullptr, "cancelled", "stopped"},
      {nullptr, "pending", "failed", "running"},
      {"stopped", nullptr, nullptr, "stopped"},
      {"canceled", nullptr, nullptr, "stopped"},
      {"Succeeded", nullptr, nullptr, "finished"},
      {"working", nullptr, nullptr, "running"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_normalise_status(c.meta, c.event, c.state), c.status) << c.meta.dump() << c.event.dump();
  }
}

TEST(StepFailures, Reasons) {
  struct Case {
    std::string status;
    Json state, content;
    std::optional<std::string> reason;
  } cases[] = {
      {"finished", "Failed", nullptr, "failed"},
      {"failed", nullptr, "  broke \n", "broke"},
      {"failed", "working", nullptr, "working"},
      {"failed", nullptr, nullptr, std::nullopt},
      {"failed", nullptr, "   ", std::nullopt},
      {"stopped", "cancelled", "user stop", "user stop"},
      {"running", "ERROR", 5, "error"},
      {"finished", "done", "text", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_extract_failure_reason(c.status, c.state, c.content), c.reason) << c.status << c.state.dump();
  }
}

TEST(StepIdentity, Coalescing) {
  const Json metadata = {{"task_id", "meta"}};
  EXPECT_EQ(_coalesce_metadata_value("task_id", {{"task_id", ""}}, metadata), "");
  EXPECT_EQ(_coalesce_metadata_value("task_id", {{"task_id", nullptr}}, metadata), "meta");
  EXPECT_EQ(_coalesce_metadata_value("task_id", Json::object(), Json::object(), "fallback"), "fallback");
  EXPECT_EQ(identity_text(7), "7");
  EXPECT_EQ(identity_text(nullptr), std::nullopt);
}

TEST(StepDurations, FromTheEvent) {
  using Result = std::pair<std::optional<std::int64_t>, std::optional<std::string>>;
  struct Case {
    Json tool_info, args;
    Result result;
  } cases[] = {
      {{{"execution_time", 1.5}}, Json::object(), {1500, "metadata"}},
      {{{"execution_time", -2}}, Json::object(), {0, "metadata"}},
      {{{"execution_time", true}}, Json::object(), {1000, "metadata"}},
      {{{"execution_time", "1.5"}, {"duration_seconds", 0.25}}, Json::object(), {250, "metadata"}},
      {Json::object(), {{"wait_seconds", 2}}, {2000, "argument"}},
      {{{"wait_seconds", 2}}, {{"execution_time", 3}}, {std::nullopt, std::nullopt}},
      {{{"execution_time", 1e300}}, {{"wait_seconds", 1}}, {1000, "argument"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_resolve_duration_from_event(c.tool_info, c.args), c.result) << c.tool_info.dump();
  }
}

TEST(StepDurations, ServerTimestamps) {
  Step step{.step_id = "s", .kind = "tool", .name = "n"};
  _update_server_timestamps(step, std::nullopt, "finished");
  EXPECT_FALSE(step.server_started_at);
  _update_server_timestamps(step, 100.0, "running");
  _update_server_timestamps(step, 90.0, "running");
  EXPECT_EQ(step.server_started_at, 100.0);
  _update_server_timestamps(step, 105.0, "failed");
  _update_server_timestamps(step, 103.0, "finished");
  EXPECT_EQ(step.server_finished_at, 103.0);
  EXPECT_EQ(_calculate_server_duration(step, std::nullopt), 3000);
  EXPECT_EQ(_calculate_server_duration(step, 99.0), 0);
  Step fresh{.step_id = "f", .kind = "tool", .name = "n"};
  _update_server_timestamps(fresh, 7.0, "stopped");
  EXPECT_EQ(fresh.server_started_at, 7.0);
  EXPECT_EQ(_calculate_server_duration(fresh, 7.0), 0);
}

TEST(StepScopes, DelegateSlugs) {
  struct Case {
    Json name;
    std::optional<std::string> slug;
  } cases[] = {
      {"delegate_to_research_agent", "research_agent"}, {"  delegate-web-search  ", "web_search"},
      {"delegate_to_math-tutor", "math_tutor"},         {"delegate_delegate_to_x", "delegate_to_x"},
      {"plain-tool", "plain_tool"},                     {"Delegate_To_Foo", "Delegate_To_Foo"},
      {"delegate_to_", std::nullopt},                   {5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_derive_delegate_slug(c.name), c.slug) << c.name.dump();
}

TEST(StepIdentity, Candidates) {
  EXPECT_EQ(_collect_instance_ids({{"id", " A "}, {"tool_calls", {{{"id", "A"}}, {{"id", "a"}}}}}),
            (std::vector<std::string>{"A", "a"}));
  EXPECT_EQ(_collect_instance_ids({{"id", 7}, {"tool_calls", {{"id", "x"}}}}), std::vector<std::string>{});
  EXPECT_EQ(_collect_instance_ids({{"id", "  "}, {"tool_calls", Json::array({"x", {{"id", "m"}}, 3})}}),
            std::vector<std::string>{"m"});
}

TEST(StepPayload, ToolNames) {
  struct Case {
    Json tool_info, metadata;
    std::string name;
  } cases[] = {
      {{{"name", "grep"}, {"tool_calls", {{{"name", "other"}}}}}, Json::object(), "grep"},
      {{{"name", ""}, {"tool_calls", {{{"name", "call_name"}}}}}, Json::object(), "call_name"},
      {{{"name", ""}}, {{"agent_name", "agent"}}, ""},
      {{{"name", "  "}}, {{"agent_name", "agent"}}, "  "},
      {{{"name", 5}}, Json::object(), "5"},
      {Json::object(), {{"agent_name", " spaced "}}, " spaced "},
      {Json::object(), {{"agent_name", " "}}, "step-9"},
      {{{"name", ""}, {"tool_calls", {Json::object()}}}, {{"agent_name", "agent"}}, "agent"},
      {{{"tool_calls", {"not a mapping", {{"name", "hidden"}}}}}, Json::object(), "step-9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_resolve_tool_name(c.tool_info, c.metadata, "step-9"), c.name) << c.tool_info.dump();
  }
}

TEST(StepPayload, Arguments) {
  EXPECT_EQ(_resolve_tool_args({{"args", Json::object()}, {"tool_calls", {{{"args", {{"a", 1}}}}}}}), Json::object());
  EXPECT_EQ(_resolve_tool_args({{"args", Json::array()}, {"tool_calls", {{{"args", {{"a", 1}}}}}}}), Json({{"a", 1}}));
  EXPECT_EQ(_resolve_tool_args({{"tool_calls", {"x", {{"args", {{"a", 1}}}}}}}), Json::object());
}

TEST(StepBatches, Splitting) {
  const Json two_calls = {{"metadata",
                           {{"status", "running"},
                            {"tool_info",
                             {{"name", "batch"},
                              {"args", {{"shared", true}}},
                              {"tool_calls", {{{"id", " c1 "}, {"name", "a"}}, {{"id", ""}, {"args", {{"x", 1}}}}}}}}}}};
  const auto clones = _split_multi_tool_event(two_calls);
  ASSERT_EQ(clones.size(), 2u);
  EXPECT_EQ(clones[0]["metadata"]["step_id"], "c1");
  EXPECT_EQ(clones[0]["metadata"]["tool_info"],
            Json({{"name", "a"}, {"args", {{"shared", true}}}, {"tool_calls", {{{"id", " c1 "}, {"name", "a"}}}},
                  {"id", " c1 "}}));
  EXPECT_EQ(clones[1]["metadata"]["step_id"], "step#1");
  EXPECT_EQ(clones[1]["metadata"]["tool_info"]["name"], "batch");
  EXPECT_EQ(clones[1]["metadata"]["tool_info"]["args"], Json({{"x", 1}}));
  EXPECT_EQ(clones[1]["metadata"]["status"], "running");

  Json three = {{"metadata", {{"step_id", 12}, {"tool_info", {{"tool_calls", {{{"name", "a"}}, 5, {{"name", "b"}}}}}}}}};
  const auto partial = _split_multi_tool_event(three);
  ASSERT_EQ(partial.size(), 2u);
  EXPECT_EQ(partial[1]["metadata"]["step_id"], "12#2");

  EXPECT_TRUE(_split_multi_tool_event({{"metadata", {{"tool_info", {{"tool_calls", {{{"name", "a"}}}}}}}}}).empty());
  EXPECT_TRUE(_split_multi_tool_event({{"metadata", {{"tool_info", {{"tool_calls", {{"a", 1}}}}}}}}).empty());
  EXPECT_TRUE(_split_multi_tool_event(
                  {{"metadata", {{"tool_info", {{"tool_calls", {{{"name", "Delegate_To_a"}}, {{"name", "delegate-b"}}}}}}}}})
                  .empty());
  EXPECT_EQ(_split_multi_tool_event(
                {{"metadata", {{"tool_info", {{"tool_calls", {{{"name", "delegate_to_a"}}, {{"name", "search"}}}}}}}}})
                .size(),
            2u);
  EXPECT_TRUE(_split_multi_tool_event({{"metadata", {{"tool_info", {{"tool_calls", {1, 2}}}}}}}).empty());
}

TEST(StepPayload, EmptyValues) {
  for (const Json& v : {Json(nullptr), Json(false), Json(0), Json(0.0), Json(""), Json::array(), Json::object()}) {
    EXPECT_TRUE(is_empty(v)) << v.dump();
  }
  for (const Json& v : {Json(true), Json(1), Json(" "), Json::array({0}), Json({{"a", nullptr}})}) {
    EXPECT_FALSE(is_empty(v)) << v.dump();
  }
}

}  // namespace
}  // namespace rovid_uve::steps_detail
