#include "rovid_uve/utils/rendering/renderer/tool_panels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/errors.hpp"
#include "base/scoped_override.hpp"
#include "base/utf8.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/tool_panels_internal.hpp"

namespace rovid_uve {
namespace {

using base::Json;
namespace text = tool_panels_detail;

const std::string kFence = "```";

// ---- output and argument blocks ----

TEST(ToolPanelBlocks, OutputBlockByValueType) {
  struct Case {
    Json value;
    std::optional<std::string> tool;
    std::string expected;
  };
  Json deep = Json::array();
  for (int i = 0; i < 2 * base::kMaxJsonDepth + 10; ++i) deep = Json::array({deep});
  const Case cases[] = {
      {Json{{"a", 1}}, "search", "**Output:**\n```json\n{\n  \"a\": 1\n}\n```\n"},
      {Json{{"caf\u00e9", "na\u00efve \U0001F600"}}, "search",
       "**Output:**\n```json\n{\n  \"caf\\u00e9\": \"na\\u00efve \\ud83d\\ude00\"\n}\n```\n"},
      {Json{{"z", 1}, {"a", Json::array({1.0, nullptr})}}, std::nullopt,
       "**Output:**\n```json\n{\n  \"z\": 1,\n  \"a\": [\n    1.0,\n    null\n  ]\n}\n```\n"},
      {Json::object(), "x", "**Output:**\n```json\n{}\n```\n"},
      {Json::array(), "x", "**Output:**\n```json\n[]\n```\n"},
      {Json{{"n", std::numeric_limits<double>::quiet_NaN()}}, "x", "**Output:**\n```json\n{\n  \"n\": NaN\n}\n```\n"},
      // JSON text is parsed and written again, whatever its own layout.
      {"  {\"b\": [1, 2], \"s\": \"\u00fc\"}\n", "x",
       "**Output:**\n```json\n{\n  \"b\": [\n    1,\n    2\n  ],\n  \"s\": \"\\u00fc\"\n}\n```\n"},
      {"{\"b\":[1,2],\"s\":\"\\u00fc\"}", "x",
       "**Output:**\n```json\n{\n  \"b\": [\n    1,\n    2\n  ],\n  \"s\": \"\\u00fc\"\n}\n```\n"},
      {"[1]", "x", "**Output:**\n```json\n[\n  1\n]\n```\n"},
      {" {not json} ", "x", "**Output:**\n{not json}\n"},
      {"{\"a\": 1]", "x", "**Output:**\n{\"a\": 1]\n"},
      {"\tplain \u00e9 text\n", "x", "**Output:**\nplain \u00e9 text\n"},
      {"", "x", "**Output:**\n\n"},
      {42, "x", "**Output:**\n42\n"},
      {2.5, "x", "**Output:**\n2.5\n"},
      {true, "x", "**Output:**\ntrue\n"},
      // The sub-agent tag of a delegation tool goes, then JSON is looked for.
      {"[research]   {\"x\": 1}", "delegate_to_research", "**Output:**\n```json\n{\n  \"x\": 1\n}\n```\n"},
      {"[Research] found", "delegate_to_research", "**Output:**\n[Research] found\n"},
      {"[writer] done", "delegate_writer", "**Output:**\ndone\n"},
      {"[run_sub_agent] ok", "run_sub_agent", "**Output:**\nok\n"},
      {"[search] kept", "search", "**Output:**\n[search] kept\n"},
      {"[research] kept", std::nullopt, "**Output:**\n[research] kept\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::format_output_block(c.value, c.tool, ToolPanelController::OUTPUT_PREFIX), c.expected)
        << base::dumps(c.value);
  }
  // A value the writer refuses is shown in a plain form, unfenced.
  const std::string block = text::format_output_block(deep, "x", "P\n");
  EXPECT_TRUE(block.starts_with("P\n[[[[")) << block.substr(0, 20);
  EXPECT_EQ(block.find(kFence), std::string::npos);
  EXPECT_TRUE(block.ends_with("]]\n"));
}

TEST(ToolPanelBlocks, ArgumentBlock) {
  EXPECT_EQ(text::args_block(Json{{"q", "\u00fc"}, {"n", 2}}),
            "**Args:**\n```json\n{\n  \"q\": \"\\u00fc\",\n  \"n\": 2\n}\n```\n\n");
  EXPECT_EQ(text::args_block("say \"hi\""), "**Args:**\n```json\n\"say \\\"hi\\\"\"\n```\n\n");
  Json deep = Json::object();
  for (int i = 0; i < 2 * base::kMaxJsonDepth + 10; ++i) deep = Json{{"k", deep}};
  const std::string block = text::args_block(deep);
  EXPECT_TRUE(block.starts_with("**Args:**\n{'k': {'k': ")) << block.substr(0, 30);
  EXPECT_TRUE(block.ends_with("}}\n\n"));
}

TEST(ToolPanelBlocks, SnapshotDurationText) {
  struct Case {
    double seconds;
    std::string text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{0, "<1ms"},       {0.0004, "<1ms"},     {0.001, "1ms"},     {0.25, "250ms"},
                        {0.9999, "999ms"}, {1, "1.00s"},         {61.456, "61.46s"}, {-3, "<1ms"},
                        {-inf, "<1ms"},    {std::nan(""), "<1ms"}, {inf, "infs"}};
  for (const Case& c : cases) EXPECT_EQ(text::format_snapshot_duration(c.seconds), c.text) << c.seconds;
}

TEST(ToolPanelBlocks, SnapshotBodyClampsLinesThenCharacters) {
  struct Case {
    std::string body;
    std::optional<int> lines, chars;
    std::string expected;
  };
  const std::string thirty(30, 'x');
  const std::string forty(40, 'y');
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "\u00e9";
  const Case cases[] = {
      {"a\nb\nc", 2, 0, "a\nb\n\u2026 (truncated)"},
      {"a\nb", 2, 0, "a\nb"},
      {"a\nb\n", 2, 0, "a\nb\n"},
      {"a\r\nb\rc\u2028d", 2, std::nullopt, "a\nb\n\u2026 (truncated)"},
      {"a\vb\fc\x1c" "d\u0085e", 4, 0, "a\nb\nc\nd\n\u2026 (truncated)"},
      {"a\nb\nc", std::nullopt, std::nullopt, "a\nb\nc"},
      {"a\nb\nc", -1, -5, "a\nb\nc"},
      {thirty, 0, 20, std::string(6, 'x') + "\n\u2026 (truncated)"},
      {std::string(20, 'x'), 0, 20, std::string(20, 'x')},
      {thirty, 0, 14, "\n\u2026 (truncated)"},
      {thirty, 0, 5, "\n\u2026 (truncated)"},
      {accents, 0, 20, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n\u2026 (truncated)"},
      {forty + "\nsecond\nthird", 1, 20, std::string(6, 'y') + "\n\u2026 (truncated)"},
  };
  for (const Case& c : cases) {
    const std::string out = text::clamp_snapshot_body(c.body, c.lines, c.chars);
    EXPECT_EQ(out, c.expected) << c.body;
    if (c.chars && *c.chars >= 14 && out != c.body) {
      EXPECT_EQ(base::utf8::length(out), std::size_t(*c.chars));
    }
  }
}

// ---- the controller, as the renderer drives it ----

// A controller with real parts: step tree, stream processor, capture
// console, settings and start-time mapping; the clock scripted.
struct Harness {
  explicit Harness(std::optional<std::string> prefix = std::string(ToolPanelController::OUTPUT_PREFIX))
      : tools({.steps = steps,
               .stream_processor = processor,
               .console = console,
               .cfg = cfg,
               .step_server_start_times = starts,
               .output_prefix = std::move(prefix)}) {}

  // One event through the stream processor, then the controller.
  void feed(const std::string& event_json, const StepPtr& tracked = nullptr) {
    feed_event(base::loads(event_json), tracked);
  }
  void feed_event(const Json& event, const StepPtr& tracked = nullptr) {
    processor.reset_event_tracking();
    processor.extract_event_metadata(event);
    tools.handle_agent_step(event, processor.parse_tool_calls(event), {.tracked_step = tracked});
  }
  const ToolPanel& panel(const std::string& sid) const {
    const ToolPanel* found = tools.find_panel(sid);
    if (!found) throw std::runtime_error("no panel " + sid);
    return *found;
  }
  std::vector<StepPtr> steps_named(const std::string& name) const {
    std::vector<StepPtr> out;
    for (const StepPtr& s : steps.list_ordered()) {
      if (s->name == name) out.push_back(s);
    }
    return out;
  }

  double now = 100.0;
  base::ScopedOverride<MonotonicClock> clock{monotonic_clock(), MonotonicClock([this] { return now; })};
  StepManager steps{0};
  StreamProcessor processor;
  std::shared_ptr<console::Console> console = console::Console::capture(100);
  RendererConfig cfg;
  StepServerStartTimes starts;
  ToolPanelController tools;
};

// An event naming `tool` through tool_info, with optional time and status.
std::string call(const std::string& tool, const std::string& extra_info = "", const std::string& extra_meta = "",
                 const std::string& ids = R"("task_id": "t", "context_id": "c")") {
  return "{" + ids + R"(, "metadata": {"tool_info": {"name": ")" + tool + "\"" + extra_info + "}" + extra_meta + "}}";
}

TEST(ToolPanelController, ConstructionAndSettings) {
  Harness plain(std::nullopt);
  EXPECT_EQ(plain.tools.panel_output_prefix(), "**Output:**\n");
  Harness empty{std::string()};
  EXPECT_EQ(empty.tools.panel_output_prefix(), "**Output:**\n");
  Harness custom(std::string("## Result\n"));
  custom.feed(call("search", R"(, "status": "finished", "output": 3)"));
  EXPECT_EQ(custom.panel("tool_search_t_c").chunks, (std::vector<std::string>{"## Result\n3\n"}));
  EXPECT_THROW(custom.tools.update_console(nullptr), base::ValueError);
  // The renderer's settings are read live until a record of its own replaces them.
  custom.cfg.snapshot_max_lines = 3;
  EXPECT_EQ(custom.tools.cfg().snapshot_max_lines, 3);
  RendererConfig own;
  own.append_finished_snapshots = true;
  custom.tools.update_config(own);
  custom.cfg.append_finished_snapshots = false;
  EXPECT_TRUE(custom.tools.cfg().append_finished_snapshots);
}

TEST(ToolPanelController, OnePanelPerToolTaskAndContext) {
  Harness h;
  h.processor.server_elapsed_time = std::nullopt;
  h.feed(call("web_search", R"(, "args": {"q": "first"})"));
  h.feed(call("web_search", R"(, "args": {"q": "second"})"));
  h.feed(call("web_search", R"(, "args": {"q": "other"})", "", R"("task_id": "t", "context_id": "c2")"));
  EXPECT_EQ(h.tools.panel_order(), (std::vector<std::string>{"tool_web_search_t_c", "tool_web_search_t_c2"}));
  const ToolPanel& first = h.panel("tool_web_search_t_c");
  EXPECT_EQ(first.title, "Web Search");
  EXPECT_EQ(first.status, "running");
  EXPECT_EQ(first.started_at, 100.0);
  EXPECT_FALSE(first.server_started_at);
  EXPECT_EQ(first.args, (Json{{"q", "first"}}));
  EXPECT_EQ(first.chunks, (std::vector<std::string>{"**Args:**\n```json\n{\n  \"q\": \"first\"\n}\n```\n\n"}));
  EXPECT_FALSE(first.is_delegation);
  EXPECT_TRUE(first.output.is_null());
  // One running step per key; its arguments follow the latest event.
  const auto steps = h.steps_named("web_search");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]->step_id, "t::c::tool::web_search::1");
  EXPECT_EQ(steps[0]->args, (Json{{"q", "second"}}));
  EXPECT_EQ(steps[1]->context_id, "c2");
  // No server time reported: no start time recorded.
  EXPECT_TRUE(h.starts.empty());
}

TEST(ToolPanelController, ArgumentsThatAreEmptyOrText) {
  struct Case {
    std::string info;
    bool block;
    Json args;
  };
  const Case cases[] = {
      {"", false, Json::object()},
      {R"(, "args": {})", false, Json::object()},
      {R"(, "args": [])", false, Json::object()},
      {R"(, "args": "")", false, Json::object()},
      {R"(, "args": null)", false, Json::object()},
      {R"(, "args": "query \u00e9")", true, "query \u00e9"},
      {R"(, "args": [1])", true, Json::array({1})},
  };
  for (const Case& c : cases) {
    Harness h;
    h.feed(call("search", c.info));
    const ToolPanel& p = h.panel("tool_search_t_c");
    EXPECT_EQ(p.args, c.args) << c.info;
    EXPECT_EQ(p.chunks.size(), c.block ? 1u : 0u) << c.info;
    if (c.args.is_string()) {
      EXPECT_EQ(p.chunks[0], "**Args:**\n```json\n\"query \\u00e9\"\n```\n\n");
    }
  }
}

TEST(ToolPanelController, ParallelCallsOpenTheirOwnPanelsAndSteps) {
  Harness h;
  const StepPtr tracked = h.steps.start_or_get({.task_id = "t", .context_id = "c", .kind = "tool", .name = "tracked"});
  h.feed(R"({"task_id": "t", "context_id": "c", "metadata": {"time": 4.5, "tool_calls": [
             {"name": "alpha", "arguments": {"n": 1}},
             {"name": "", "arguments": {}},
             {"name": "beta", "arguments": {"n": 2}},
             {"name": "beta", "arguments": {"n": 3}},
             {"name": "alpha", "arguments": {"n": 9}}]}})",
         tracked);
  // "alpha" is the event's named call: with a tracked step it gets a panel
  // but no step; the other calls get panels and steps.
  EXPECT_EQ(h.tools.panel_order(), (std::vector<std::string>{"tool_alpha_t_c", "tool_beta_t_c"}));
  EXPECT_TRUE(h.steps_named("alpha").empty());
  const auto beta = h.steps_named("beta");
  ASSERT_EQ(beta.size(), 1u);
  EXPECT_EQ(h.panel("tool_beta_t_c").args, (Json{{"n", 2}}));
  EXPECT_EQ(h.panel("tool_alpha_t_c").server_started_at, 4.5);
  EXPECT_EQ(h.starts, (StepServerStartTimes{{beta[0]->step_id, 4.5}}));
}

TEST(ToolPanelController, DelegationToolsBecomeDelegateSteps) {
  Harness h;
  h.feed(call("delegate_to_research", R"(, "args": {"task": "look"})", R"(, "time": 2.0)"));
  const ToolPanel& p = h.panel("tool_delegate_to_research_t_c");
  EXPECT_EQ(p.title, "Sub-Agent: research");
  EXPECT_TRUE(p.is_delegation);
  const auto steps = h.steps_named("delegate_to_research");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]->kind, "delegate");
  EXPECT_EQ(h.starts.at(steps[0]->step_id), 2.0);
  h.feed(call("delegate_to_research", R"(, "status": "finished", "output": "[research] {\"found\": true}")",
              R"(, "time": 5.0)"));
  EXPECT_EQ(p.chunks.back(), "**Output:**\n```json\n{\n  \"found\": true\n}\n```\n");
  EXPECT_EQ(p.duration_seconds, 3.0);
  EXPECT_EQ(steps[0]->status, "finished");
  EXPECT_EQ(steps[0]->duration_ms, 3000);
}

TEST(ToolPanelController, CompletionRules) {
  struct Case {
    std::string event;
    bool finished;           // the panel of "search" is finished
    Json output;             // its recorded output
  };
  const std::string ids = R"("task_id": "t", "context_id": "c")";
  const Case cases[] = {
      {"{" + ids + R"(, "metadata": {"tool_info": {"name": "search", "status": "finished", "output": "r"}}})", true, "r"},
      {"{" + ids + R"(, "content": "Completed search", "metadata": {"tool_info": {"name": "search", "output": 5}}})",
       true, 5},
      {"{" + ids + R"(, "content": "Completed  search ", "metadata": {"tool_info": {"name": "other", "output": 5}}})",
       true, nullptr},
      {"{" + ids + R"(, "content": "Completed search"})", true, nullptr},
      {"{" + ids + R"(, "content": "Completed   ", "metadata": {"status": "finished", "tool_info": {"name": "search", "output": "m"}}})",
       true, "m"},
      {"{" + ids + R"(, "content": "Completed   ", "metadata": {"tool_info": {"name": "search"}}})", false, nullptr},
      {"{" + ids + R"(, "metadata": {"status": "finished", "tool_info": {"name": ""}}})", false, nullptr},
      {"{" + ids + R"(, "metadata": {"status": "running", "tool_info": {"name": "search", "status": "done"}}})", false,
       nullptr},
      {"{" + ids + R"(, "content": "completed search"})", false, nullptr},
      {"{" + ids + R"(, "content": 7})", false, nullptr},
  };
  for (const Case& c : cases) {
    Harness h;
    h.feed(call("search"));
    h.feed(c.event);
    const ToolPanel& p = h.panel("tool_search_t_c");
    EXPECT_EQ(p.status == "finished", c.finished) << c.event;
    EXPECT_EQ(p.output, c.output) << c.event;
    EXPECT_EQ(h.processor.current_event_finished_panels.contains("tool_search_t_c"), c.finished) << c.event;
    EXPECT_EQ(h.steps_named("search").back()->status == "finished", c.finished) << c.event;
  }
  // Metadata or tool information that is no mapping counts as empty.
  Harness h;
  h.feed(call("search"));
  for (const char* odd : {R"({"task_id": "t", "context_id": "c", "metadata": "text"})",
                          R"({"task_id": "t", "context_id": "c", "metadata": {"status": "finished", "tool_info": [1]}})",
                          R"(["not", "an", "event"])"}) {
    h.tools.handle_agent_step(base::loads(odd), nullptr, Json::object(), nullptr, {});
  }
  EXPECT_EQ(h.panel("tool_search_t_c").status, "running");
}

TEST(ToolPanelController, DurationsPreferTheServerClock) {
  struct Case {
    std::optional<double> start_time, end_time;
    double later_now;
    double duration;
    std::optional<double> server_finished;
  };
  const Case cases[] = {
      {10.0, 12.5, 130.0, 2.5, 12.5},
      {10.0, 8.0, 130.0, 0.0, 8.0},
      {std::nullopt, std::nullopt, 103.25, 3.25, std::nullopt},
      {std::nullopt, 7.0, 101.5, 1.5, 7.0},
  };
  for (const Case& c : cases) {
    Harness h;
    const std::string start_meta = c.start_time ? ", \"time\": " + std::to_string(*c.start_time) : "";
    const std::string end_meta = c.end_time ? ", \"time\": " + std::to_string(*c.end_time) : "";
    h.feed(call("search", "", start_meta));
    h.now = c.later_now;
    h.feed(call("search", R"(, "status": "finished", "output": "ok")", end_meta));
    const ToolPanel& p = h.panel("tool_search_t_c");
    ASSERT_TRUE(p.duration_seconds);
    EXPECT_DOUBLE_EQ(*p.duration_seconds, c.duration);
    EXPECT_EQ(p.server_finished_at, c.server_finished);
    EXPECT_EQ(p.finished_at, c.later_now);
    const StepPtr step = h.steps_named("search").back();
    EXPECT_EQ(step->status, "finished");
    // A zero duration leaves the step to time itself on the clock.
    EXPECT_EQ(step->duration_ms, c.duration > 0 ? std::llround(c.duration * 1000)
                                                : std::llround((c.later_now - 100.0) * 1000));
    EXPECT_EQ(step->output, "ok");
  }
}

TEST(ToolPanelController, OutputsOfLaterCompletionsAndFinishAll) {
  Harness h;
  h.feed(call("search", R"(, "args": {"q": 1})", R"(, "time": 1.0)"));
  h.feed(call("search", R"(, "status": "finished")", R"(, "time": 2.0)"));  // no output
  const ToolPanel& p = h.panel("tool_search_t_c");
  EXPECT_EQ(p.chunks.size(), 1u);
  EXPECT_TRUE(p.output.is_null());
  h.feed(call("search", R"(, "status": "finished", "output": "")", R"(, "time": 9.0)"));
  EXPECT_EQ(p.chunks.back(), "**Output:**\n\n");
  EXPECT_EQ(p.output, "");
  EXPECT_EQ(p.duration_seconds, 1.0);
  EXPECT_TRUE(h.processor.current_event_finished_panels.contains("tool_search_t_c"));
  h.feed(call("search", R"(, "status": "finished", "output": {"n": 0})", R"(, "time": 12.0)"));
  EXPECT_EQ(p.chunks.size(), 3u);
  EXPECT_EQ(p.output, (Json{{"n", 0}}));
  EXPECT_EQ(p.duration_seconds, 1.0);
  EXPECT_EQ(p.server_finished_at, 2.0);
  // The first duration is handed to the step tree each time.
  EXPECT_EQ(h.steps_named("search").back()->duration_ms, 1000);

  // finish_all_panels: status only.
  h.feed(call("fetch", "", R"(, "time": 13.0)"));
  h.feed(call("write", "", R"(, "time": 13.0)"));
  h.processor.reset_event_tracking();
  h.tools.finish_all_panels();
  for (const char* sid : {"tool_fetch_t_c", "tool_write_t_c"}) {
    const ToolPanel& open = h.panel(sid);
    EXPECT_EQ(open.status, "finished");
    EXPECT_FALSE(open.duration_seconds);
    EXPECT_FALSE(open.finished_at);
    EXPECT_FALSE(open.server_finished_at);
  }
  EXPECT_TRUE(h.processor.current_event_finished_panels.empty());
  EXPECT_EQ(h.steps_named("fetch").back()->status, "running");
  // A later completion records the output, still no duration.
  h.feed(call("fetch", R"(, "status": "finished", "output": "late")", R"(, "time": 20.0)"));
  EXPECT_EQ(h.panel("tool_fetch_t_c").output, "late");
  EXPECT_FALSE(h.panel("tool_fetch_t_c").duration_seconds);
  EXPECT_EQ(h.steps_named("fetch").back()->status, "finished");
}

TEST(ToolPanelController, ServerStartTimesFollowTheRunningStep) {
  Harness h;
  h.feed(call("search", "", R"(, "time": 5.0)"));
  const std::string id = h.steps_named("search").back()->step_id;
  EXPECT_EQ(h.starts.at(id), 5.0);
  h.feed(call("search", "", R"(, "time": 7.0)"));
  EXPECT_EQ(h.starts.at(id), 7.0);
  EXPECT_EQ(h.starts.size(), 1u);
}

TEST(ToolPanelController, TrackedStepLeavesTheNamedCallToTheRenderer) {
  Harness h;
  const StepPtr tracked = h.steps.start_or_get({.task_id = "t", .context_id = "c", .kind = "tool", .name = "x"});
  h.feed(call("search", "", R"(, "time": 5.0)"), tracked);
  h.feed(call("search", R"(, "status": "finished", "output": 1)", R"(, "time": 6.0)"), tracked);
  EXPECT_TRUE(h.steps_named("search").empty());
  EXPECT_TRUE(h.starts.empty());
  EXPECT_EQ(tracked->status, "running");
  EXPECT_EQ(h.panel("tool_search_t_c").status, "finished");
  EXPECT_EQ(h.panel("tool_search_t_c").duration_seconds, 1.0);
}

TEST(ToolPanelController, CompletionWithoutANamedToolOrPanel) {
  Harness h;
  h.feed(call("search"));
  // No named tool and no calls: completion is still detected.
  h.feed(R"({"task_id": "t", "context_id": "c", "content": "Completed search"})");
  EXPECT_EQ(h.panel("tool_search_t_c").status, "finished");
  // A completion without a panel finishes (and first makes) a step only.
  h.feed(R"({"task_id": "t", "context_id": "c", "content": "Completed ghost"})");
  EXPECT_EQ(h.tools.find_panel("tool_ghost_t_c"), nullptr);
  ASSERT_EQ(h.steps_named("ghost").size(), 1u);
  EXPECT_EQ(h.steps_named("ghost")[0]->status, "finished");
  EXPECT_TRUE(h.processor.current_event_finished_panels.empty());
}

TEST(ToolPanelController, SessionIdsFromEventOrMetadataIds) {
  struct Case {
    std::string ids;
    std::string sid;
  };
  const Case cases[] = {
      {R"("task_id": "t", "context_id": "c")", "tool_search_t_c"},
      {R"("task_id": "", "context_id": null, "x": 0)", "tool_search_None_None"},
      {R"("task_id": 7, "context_id": true)", "tool_search_7_True"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.feed(call("search", "", "", c.ids));
    EXPECT_EQ(h.tools.panel_order(), (std::vector<std::string>{c.sid})) << c.ids;
  }
  // The event's own ids win; the metadata's fill in.
  Harness h;
  h.feed(R"({"task_id": "", "context_id": "own", "metadata": {"task_id": "meta-t", "context_id": "meta-c",
             "tool_info": {"name": "search"}}})");
  EXPECT_EQ(h.tools.panel_order(), (std::vector<std::string>{"tool_search_meta-t_own"}));
  const StepPtr step = h.steps_named("search").back();
  EXPECT_EQ(step->task_id, "meta-t");
  EXPECT_EQ(step->context_id, "own");
  EXPECT_EQ(ToolPanelController::session_id("x", nullptr, ""), "tool_x_None_");
}

TEST(ToolPanelController, ToolNamesMustBeText) {
  Harness h;
  EXPECT_THROW(h.tools.handle_agent_step(Json::object(), Json(5), Json::object(), nullptr, {}), base::TypeError);
  EXPECT_THROW(h.tools.handle_agent_step(Json::object(), nullptr, Json::object(), nullptr,
                                         {ToolCallInfo{.name = Json::array({1})}}),
               base::TypeError);
  EXPECT_TRUE(h.tools.panels().empty());
}

// ---- snapshots on the console ----

TEST(ToolPanelSnapshots, OffByDefault) {
  Harness h;
  h.feed(call("search", R"(, "status": "finished", "output": "x")"));
  EXPECT_EQ(h.console->captured(), "");
  EXPECT_FALSE(h.panel("tool_search_t_c").snapshot_printed);
}

TEST(ToolPanelSnapshots, PrintedOncePerPanel) {
  Harness h;
  h.cfg.append_finished_snapshots = true;
  h.feed(call("web_search", R"(, "args": {"q": "caf\u00e9"})", R"(, "time": 1.0)"));
  h.feed(call("web_search", R"(, "status": "finished", "output": "Found 3 pages")", R"(, "time": 3.5)"));
  const std::string printed = h.console->captured();
  EXPECT_NE(printed.find("Web Search  \u00b7 2.50s  \u2713"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Args:"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"q\": \"caf\\u00e9\""), std::string::npos) << printed;
  EXPECT_NE(printed.find("Found 3 pages"), std::string::npos) << printed;
  EXPECT_TRUE(h.panel("tool_web_search_t_c").snapshot_printed);
  h.feed(call("web_search", R"(, "status": "finished", "output": "again")", R"(, "time": 4.0)"));
  EXPECT_EQ(h.console->captured(), printed);
  // No panel for the finished call: nothing printed.
  h.feed(R"({"task_id": "t", "context_id": "c", "content": "Completed ghost"})");
  EXPECT_EQ(h.console->captured(), printed);
}

TEST(ToolPanelSnapshots, TitlesBodiesAndClamps) {
  Harness h;
  h.cfg.append_finished_snapshots = true;
  // Without arguments or output: the placeholder body.
  h.feed(call("ping"));
  h.feed(call("ping", R"(, "status": "finished")"));
  EXPECT_NE(h.console->captured().find("(no output)"), std::string::npos) << h.console->captured();
  EXPECT_NE(h.console->captured().find("Ping  \u00b7 <1ms  \u2713"), std::string::npos) << h.console->captured();
  // Finished by finish_all_panels first: a bare title.
  h.feed(call("fetch"));
  h.tools.finish_all_panels();
  h.console->clear_captured();
  h.feed(call("fetch", R"(, "status": "finished", "output": "body")"));
  EXPECT_NE(h.console->captured().find("Fetch  \u2713"), std::string::npos) << h.console->captured();
  EXPECT_EQ(h.console->captured().find("\u00b7"), std::string::npos);
  // Line clamp, then the settings replaced for later finishes.
  h.cfg.snapshot_max_lines = 2;
  h.console->clear_captured();
  h.feed(call("lines"));
  h.feed(call("lines", R"(, "status": "finished", "output": "one\ntwo\nthree\nfour")"));
  const std::string clamped = h.console->captured();
  EXPECT_NE(clamped.find("\u2026 (truncated)"), std::string::npos) << clamped;
  EXPECT_EQ(clamped.find("three"), std::string::npos) << clamped;
  RendererConfig quiet;
  h.tools.update_config(quiet);
  h.console->clear_captured();
  h.feed(call("later"));
  h.feed(call("later", R"(, "status": "finished", "output": "z")"));
  EXPECT_EQ(h.console->captured(), "");
  EXPECT_FALSE(h.panel("tool_later_t_c").snapshot_printed);
}

TEST(ToolPanelSnapshots, UpdateConsoleRedirectsSnapshots) {
  Harness h;
  h.cfg.append_finished_snapshots = true;
  const auto other = console::Console::capture(60);
  h.tools.update_console(other);
  h.feed(call("delegate_to_writer", "", ""));
  h.feed(call("delegate_to_writer", R"(, "status": "finished", "output": "[writer]  draft ready")"));
  EXPECT_EQ(h.console->captured(), "");
  EXPECT_NE(other->captured().find("Sub-Agent: writer"), std::string::npos) << other->captured();
  EXPECT_NE(other->captured().find("draft ready"), std::string::npos);
  EXPECT_EQ(other->captured().find("[writer]"), std::string::npos);
}

// ---- the renderer builds one ----

TEST(ToolPanelController, RendererBuildsItWithItsOwnParts) {
  const auto console = console::Console::capture(80);
  RichStreamRenderer renderer({.console = console});
  ToolPanelController& tools = renderer.tool_controller();
  EXPECT_EQ(tools.console(), console);
  EXPECT_EQ(tools.panel_output_prefix(), "**Output:**\n");
  EXPECT_EQ(&tools.cfg(), &renderer.cfg());
  const Json event = base::loads(call("search", "", R"(, "time": 3.0)"));
  renderer.stream_processor().extract_event_metadata(event);
  tools.handle_agent_step(event, renderer.stream_processor().parse_tool_calls(event));
  ASSERT_EQ(renderer.steps().order().size(), 1u);
  EXPECT_EQ(renderer.step_server_start_times().at(renderer.steps().list_ordered().front()->step_id), 3.0);
}

}  // namespace
}  // namespace rovid_uve
