// What the layout draws for whole runs, kept byte for byte in
// tests/data/layout/golden/<scenario>_<width>_<plain|truecolor>.txt
// (ZID_UPDATE_GOLDENS=1 rewrites them).
#include <gtest/gtest.h>

#include <functional>

#include "base/scoped_override.hpp"
#include "rovid_uve/utils/rendering/layout.hpp"
#include "rovid_uve/utils/rendering/steps/tree_text.hpp"
#include "support/golden.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using layout_testing::add_step;
using layout_testing::tool;
using Renderables = std::vector<console::RenderablePtr>;

const std::string kStepsDir = std::string(ZID_TEST_DATA_DIR) + "/steps/";

void replay(StepManager& steps, const std::string& name) {
  rovid_uve::testing::replay_lines(steps, rovid_uve::testing::read_file(kStepsDir + name + ".jsonl"));
}

Renderables whole_view(const TranscriptSnapshot& snapshot, std::string_view theme = DEFAULT_TRANSCRIPT_THEME) {
  TranscriptView view = build_transcript_view(snapshot, theme);
  Renderables out = view.header;
  out.insert(out.end(), view.body.begin(), view.body.end());
  return out;
}

// A run that delegates twice, with parallel tool calls still running.
Renderables delegation() {
  StepManager steps(200, rovid_uve::testing::stepping_clock());
  replay(steps, "delegation");
  RendererState state;
  state.meta = {{"agent_name", "lead_agent"}, {"agent_id", "lead-1"}, {"model", "gpt-4o"},
                {"run_id", "run-42"}, {"input_message", "Find sources on **alpha** and [red]beta[/red]"}};
  state.set_final_output("Sources found:\n\n- alpha\n- beta\n\n```python\nprint(\"done\")\n```");
  state.mark_final_duration(12.35, "12.35s");
  return whole_view(build_transcript_snapshot(state, steps, {.query_text = extract_query_from_meta(state.meta)}));
}

// Failed and stopped steps, a status override and a light theme.
Renderables failures() {
  StepManager steps(200, rovid_uve::testing::stepping_clock());
  replay(steps, "failures");
  const Json state = {{"meta", {{"agent_id", "ops"}, {"run_id", "run-7"}}}};
  return whole_view(build_transcript_snapshot(state, steps, {.step_status_overrides = StepStatusOverrides{{"t-2", "retrying"}}}),
                    "light");
}

// Arguments, labels and output that carry credentials.
Renderables redacted() {
  StepManager steps;
  add_step(steps, Step{.step_id = "root", .kind = "agent", .name = "ops_agent", .status = "running"});
  Step call = tool("call", "http_request");
  call.args = {{"url", "https://api.example.org/v1?token=abc123"},
               {"headers", {{"Authorization", "Bearer sk-AAAAAAAAAAAAAAAAAAAAAAAA"}}},
               {"api_key", "plain-secret"},
               {"body", {{"user", "ann"}, {"password", "hunter2"}}}};
  call.duration_ms = 420;
  add_step(steps, call, "root");
  Step thinking{.step_id = "think", .kind = "thinking", .name = "think", .status = "finished"};
  thinking.metadata = {{"thinking_and_activity_info", "retry with ghp_BBBBBBBBBBBBBBBBBBBBBBBB"}};
  add_step(steps, thinking, "root");
  const Json state = {{"final_text", "Used key sk-CCCCCCCCCCCCCCCCCCCCCCCC; all good."}};
  Renderables out = whole_view(build_transcript_snapshot(state, steps));
  out.push_back(std::make_shared<ZIDPanel>(
      create_tool_panel(format_tool_title("http_request"), "Response: `eyJhbGciOi.eyJzdWIi.c2ln`", "finished")));
  return out;
}

// More steps than the window holds: the live steps area with its notices
// and the progress footer below it.
Renderables window() {
  StepManager steps;
  add_step(steps, Step{.step_id = "root", .kind = "agent", .name = "crawler", .status = "running"});
  for (int i = 1; i <= 12; ++i) {
    Step page = tool("page-" + std::to_string(i), "fetch_page", i < 12 ? "finished" : "running");
    page.args = {{"url", "https://example.org/p/" + std::to_string(i)}};
    if (i < 12) page.duration_ms = 100 * i;
    add_step(steps, page, "root");
  }
  Renderables out = render_summary_panels(Json::object(), steps,
                                          {.summary_window = 5, .include_query_panel = false, .include_final_panel = false});
  out.push_back(build_progress_footer({.steps = &steps, .started_at = 17.5, .server_elapsed_time = std::nullopt}));
  return out;
}

// The final answer: markdown, code and a duration, in both themes.
Renderables final_result() {
  const Json state = {{"final_text", "## Answer\n\nUse `zid run` with:\n\n```bash\nzid run --agent lead\n```\n\n1. one\n2. two"},
                      {"final_duration_text", "1m 5.4s"}};
  return {build_final_panel(state), build_final_panel(state, {.theme = "light", .title = "Answer"})};
}

// A renderable drawn at its time and then three spinner frames (80 ms)
// later each, one line per drawing.
class AtTimes : public console::Renderable {
 public:
  explicit AtTimes(console::RenderablePtr inner) : inner_(std::move(inner)) {}
  console::Lines render(const console::RenderOptions& options) const override {
    console::Lines out;
    for (int k = 0; k < 4; ++k) {
      console::RenderOptions at = options;
      at.now += std::chrono::milliseconds(80 * k);
      for (auto& line : inner_->render(at)) out.push_back(std::move(line));
    }
    return out;
  }

 private:
  console::RenderablePtr inner_;
};

// Progress lines at fixed clock readings (the clock reads 20.0 s), the
// trailing spinner drawn at four console times.
Renderables progress() {
  StepManager steps;
  add_step(steps, tool("a", "x", "running"));
  RendererState streaming;
  streaming.start_stream_timer(1.0);
  return {build_progress_footer({.steps = &steps, .started_at = std::nullopt, .server_elapsed_time = std::nullopt}),
          build_progress_footer({.steps = &steps, .started_at = 19.5, .server_elapsed_time = std::nullopt}),
          build_progress_footer({.steps = &steps, .started_at = 18.75, .server_elapsed_time = std::nullopt}),
          build_progress_footer({.state = &streaming, .steps = &steps, .started_at = 18.0, .server_elapsed_time = 75.0}),
          std::make_shared<AtTimes>(
              build_progress_footer({.steps = &steps, .started_at = -100.0, .server_elapsed_time = std::nullopt})),
          std::make_shared<console::Text>(format_elapsed_time(125.4) + " | " + format_elapsed_time(0.25))};
}

struct Scenario {
  const char* name;
  std::function<Renderables()> make;
};

class LayoutGolden : public ::testing::TestWithParam<Scenario> {};

TEST_P(LayoutGolden, MatchesItsGoldenFiles) {
  base::ScopedOverride clock(monotonic_clock(), MonotonicClock([] { return 20.0; }));
  for (int width : {40, 80}) {
    for (auto colors : {console::ColorSystem::none, console::ColorSystem::truecolor}) {
      std::string drawn;
      for (const auto& renderable : GetParam().make()) drawn += layout_testing::draw(*renderable, width, colors);
      const std::string kind = colors == console::ColorSystem::none ? "plain" : "truecolor";
      zid_test::expect_golden("layout/golden/" + std::string(GetParam().name) + "_" + std::to_string(width) + "_" +
                                  kind + ".txt",
                              drawn);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, LayoutGolden,
                         ::testing::Values(Scenario{"delegation", delegation}, Scenario{"failures", failures},
                                           Scenario{"redacted", redacted}, Scenario{"window", window},
                                           Scenario{"final_result", final_result}, Scenario{"progress", progress}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace rovid_uve
