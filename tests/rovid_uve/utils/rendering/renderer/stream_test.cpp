#include "rovid_uve/utils/rendering/renderer/stream.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/pytext.hpp"

namespace rovid_uve {
namespace {

using base::Json;

// The delegation test the live renderer hands in.
bool delegation(std::string_view name) {
  return name.starts_with("delegate_to_") || name.starts_with("delegate_") ||
         base::pytext::lower(name).find("sub_agent") != std::string::npos;
}

TEST(StreamProcessor, MetadataExtractionWithoutMetadata) {
  StreamProcessor processor;
  for (const Json& metadata : {Json(nullptr), Json::object()}) {
    Json event = {{"kind", "content"}, {"task_id", "t"}, {"context_id", "c"}, {"status", "ok"}};
    if (!metadata.is_object()) event["metadata"] = metadata;
    const Json result = processor.extract_event_metadata(event);
    EXPECT_EQ(result, (Json{{"kind", "content"}, {"task_id", "t"}, {"context_id", "c"}, {"content", ""},
                            {"status", "ok"}, {"metadata", Json::object()}}));
    std::vector<std::string> keys;
    for (const auto& item : result.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "task_id", "context_id", "content", "status", "metadata"}));
  }
  EXPECT_EQ(processor.extract_event_metadata(Json{{"event_type", "status_update"}})["kind"], "status_update");
  EXPECT_EQ(processor.extract_event_metadata(Json{{"kind", nullptr}, {"event_type", "x"}})["kind"], "x");
  EXPECT_EQ(processor.extract_event_metadata(Json{{"content", nullptr}})["content"], nullptr);
  EXPECT_FALSE(processor.server_elapsed_time);
}

TEST(StreamProcessor, MetadataWinsWithFallbacks) {
  StreamProcessor processor;
  const Json event = {{"kind", "outer"},
                      {"event_type", "e"},
                      {"status", "event-status"},
                      {"task_id", "t-event"},
                      {"context_id", "c-event"},
                      {"metadata", {{"kind", ""}, {"task_id", ""}, {"content", "meta"}}}};
  const Json result = processor.extract_event_metadata(event);
  EXPECT_EQ(result["kind"], "");  // empty stays empty; event_type only for missing/null
  EXPECT_EQ(result["status"], nullptr);
  EXPECT_EQ(result["task_id"], "t-event");
  EXPECT_EQ(result["context_id"], "c-event");
  EXPECT_EQ(result["content"], "");
  EXPECT_EQ(result["metadata"], event["metadata"]);
}

TEST(StreamProcessor, ServerTime) {
  StreamProcessor processor;
  processor.extract_event_metadata(Json{{"metadata", {{"time", 12}}}});
  EXPECT_EQ(processor.server_elapsed_time, 12.0);
  processor.extract_event_metadata(Json{{"metadata", {{"time", 3.5}}}});
  EXPECT_EQ(processor.server_elapsed_time, 3.5);
  processor.extract_event_metadata(Json{{"metadata", {{"time", "20"}}}});
  processor.extract_event_metadata(Json{{"metadata", {{"kind", "x"}}}});
  EXPECT_EQ(processor.server_elapsed_time, 3.5);
  EXPECT_THROW(processor.extract_event_metadata(Json{{"metadata", "text"}}), base::AttributeError);
  EXPECT_EQ(processor.server_elapsed_time, 3.5);
}

TEST(StreamProcessor, ToolCallLayouts) {
  const StreamProcessor processor;
  struct Case {
    const char* name;
    std::string metadata;
    ToolCallParse expected;
  };
  const Json args = {{"q", "x"}};
  const Case cases[] = {
      {"single mapping", R"({"tool_calls": {"name": "search", "arguments": {"q": "x"}}})",
       {"search", args, nullptr, {{"search", args, nullptr}}}},
      {"unnamed first", R"({"tool_calls": [{"arguments": {"q": "x"}}, {"name": "b", "output": "o"}]})",
       {nullptr, args, nullptr, {{"b", Json::object(), "o"}}}},
      {"args key in tool_calls", R"({"tool_calls": [{"name": "a", "args": {"q": "x"}}]})",
       {"a", Json::object(), nullptr, {{"a", Json::object(), nullptr}}}},
      {"empty name counts in tool_calls", R"({"tool_calls": [{"name": ""}]})",
       {"", Json::object(), nullptr, {{"", Json::object(), nullptr}}}},
      {"tool_info single", R"({"tool_calls": [], "tool_info": {"name": "calc", "args": {"q": "x"}, "output": 4}})",
       {"calc", args, 4, {{"calc", args, 4}}}},
      {"tool_info calls", R"({"tool_info": {"tool_calls": [{"name": ""}, {"name": "x", "args": {"q": "x"}}, 5]}})",
       {"x", args, nullptr, {{"x", args, nullptr}}}},
      {"tool_info calls none named", R"({"tool_info": {"name": "own", "tool_calls": [{"name": ""}, {"args": {}}]}})",
       {}},
      {"tool_calls without name falls back whole",
       R"({"tool_calls": [{"arguments": {"q": "x"}}], "tool_info": {"name": "ti"}})",
       {"ti", Json::object(), nullptr, {{"ti", Json::object(), nullptr}}}},
      {"tool_info ignored when tool_calls named", R"({"tool_calls": [{"name": "tc"}], "tool_info": {"name": "ti"}})",
       {"tc", Json::object(), nullptr, {{"tc", Json::object(), nullptr}}}},
      {"nothing", "{}", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(processor.parse_tool_calls(Json{{"metadata", base::loads(c.metadata)}}), c.expected) << c.name;
  }
  EXPECT_EQ(processor.parse_tool_calls(Json{{"content", "x"}}), ToolCallParse{});
  EXPECT_EQ(processor.parse_tool_calls(Json{{"metadata", nullptr}}), ToolCallParse{});
}

TEST(StreamProcessor, ToolCallFailures) {
  const StreamProcessor processor;
  for (const Json& metadata : {Json("text"), Json(""), Json(Json::array()), Json{{"tool_calls", 5}},
                               Json{{"tool_calls", {5, {{"name", "a"}}}}}, Json{{"tool_info", "x"}}}) {
    EXPECT_THROW(processor.parse_tool_calls(Json{{"metadata", metadata}}), base::Exception) << metadata.dump();
  }
}

TEST(StreamProcessor, SubAgentNames) {
  EXPECT_EQ(stream_detail::extract_sub_agent_name("delegate_to_research"), "research");
  EXPECT_EQ(stream_detail::extract_sub_agent_name("delegate_research"), "research");
  EXPECT_EQ(stream_detail::extract_sub_agent_name("delegate_to_a_delegate_to_b"), "a_b");
  EXPECT_EQ(stream_detail::extract_sub_agent_name("delegate_to_"), "");
  EXPECT_EQ(stream_detail::extract_sub_agent_name("Delegate_to_x"), "Delegate_to_x");
  EXPECT_EQ(stream_detail::extract_sub_agent_name("my_sub_agent"), "my_sub_agent");
}

TEST(StreamProcessor, TrackingToolsAndAgents) {
  StreamProcessor processor;
  processor.track_tools_and_agents("delegate_to_research", {{"delegate_to_research"}, {"search"}, {"MySub_Agent"}},
                                   delegation);
  EXPECT_EQ(processor.get_current_event_tools(),
            (std::set<std::string>{"delegate_to_research", "search", "MySub_Agent"}));
  EXPECT_EQ(processor.get_current_event_sub_agents(), (std::set<std::string>{"research", "MySub_Agent"}));
  auto copy = processor.get_current_event_tools();
  copy.insert("other");
  EXPECT_EQ(processor.current_event_tools.size(), 3u);

  processor.reset_event_tracking();
  processor.track_tools_and_agents("", {{""}}, delegation);
  EXPECT_EQ(processor.current_event_tools, (std::set<std::string>{""}));
  processor.reset_event_tracking();
  processor.track_tools_and_agents(nullptr, {}, delegation);
  EXPECT_TRUE(processor.current_event_tools.empty());
  EXPECT_THROW(processor.track_tools_and_agents(nullptr, {{nullptr}}, delegation), base::TypeError);
}

TEST(StreamProcessor, ResetAndTiming) {
  double now = 1.0;
  StreamProcessor processor([&] { return now; });
  processor.streaming_started_at = 0.5;
  processor.server_elapsed_time = 2.0;
  processor.current_event_finished_panels.insert("p");
  processor.current_event_tools.insert("t");
  processor.current_event_sub_agents.insert("s");
  processor.update_timing(Json("ctx"));
  now = 4.0;
  processor.update_timing(std::optional<std::string>("ctx"));
  processor.update_timing(Json(""));
  processor.update_timing(Json(nullptr));
  processor.update_timing(std::optional<std::string>());
  processor.reset_event_tracking();
  EXPECT_TRUE(processor.current_event_tools.empty());
  EXPECT_TRUE(processor.current_event_sub_agents.empty());
  EXPECT_TRUE(processor.current_event_finished_panels.empty());
  EXPECT_EQ(processor.streaming_started_at, 0.5);
  EXPECT_EQ(processor.server_elapsed_time, 2.0);
  EXPECT_EQ(processor.last_event_time_by_ctx, (std::unordered_map<std::string, double>{{"ctx", 4.0}}));
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

TEST(StreamProcessor, FactsReadInPlaceAgreeWithTheExtractedMapping) {
  const std::vector<base::Json> events = {
      base::Json{{"kind", "content"}, {"task_id", "t"}, {"content", "x"}, {"status", "ok"}},
      base::Json{{"event_type", "status_update"}, {"metadata", nullptr}},
      base::Json{{"kind", "outer"}, {"task_id", "t-event"}, {"context_id", "c-event"},
                 {"metadata", {{"kind", "agent_step"}, {"task_id", ""}, {"status", "running"}, {"time", 4}}}},
      base::Json{{"content", nullptr}, {"metadata", {{"context_id", "c-meta"}}}},
  };
  for (const base::Json& event : events) {
    StreamProcessor by_mapping, in_place;
    const base::Json mapping = by_mapping.extract_event_metadata(event);
    const StreamProcessor::EventFacts facts = in_place.read_event_facts(event);
    EXPECT_EQ(*facts.kind, mapping["kind"]) << event;
    EXPECT_EQ(*facts.task_id, mapping["task_id"]) << event;
    EXPECT_EQ(*facts.context_id, mapping["context_id"]) << event;
    EXPECT_EQ(*facts.content, mapping["content"]) << event;
    EXPECT_EQ(*facts.status, mapping["status"]) << event;
    EXPECT_EQ(*facts.metadata, mapping["metadata"]) << event;
    EXPECT_EQ(in_place.server_elapsed_time, by_mapping.server_elapsed_time) << event;
  }
  // The metadata is the event's own, not a copy.
  const base::Json& with_metadata = events[2];
  EXPECT_EQ(StreamProcessor().read_event_facts(with_metadata).metadata, &with_metadata["metadata"]);
}

}  // namespace
}  // namespace rovid_uve
