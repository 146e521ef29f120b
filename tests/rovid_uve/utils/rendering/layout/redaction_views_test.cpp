// Secrets in arguments, outputs and nested values, each looked for in every
// view that shows them: none may show the secret, each shows the mask.
#include <gtest/gtest.h>

#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using layout_testing::add_step;
using layout_testing::draw;

const std::string kMask(SECRET_MASK);

struct ArgsCase {
  Json args;
  std::string secret;
};

const ArgsCase kArgsCases[] = {
    {{{"api_key", "plainsecret1"}}, "plainsecret1"},
    {{{"query", "use sk-AAAAAAAAAAAAAAAAAAAAAAAA now"}}, "AAAAAAAAAAAAAAAAAAAAAAAA"},
    {{{"config", {{"nested", {{"password", "hunter2hunter2"}}}}}}, "hunter2hunter2"},
    {{{"headers", Json::array({{{"Authorization", "Bearer ghp_BBBBBBBBBBBBBBBBBBBBBBBB"}}})}}, "BBBBBBBBBBBBBBBBBBBB"},
    {{{"note", "token=zzzsecretzzz"}}, "zzzsecretzzz"},
    {{{"jwt", "eyJhbGciOiJIUzI1.eyJzdWIiOiIx.c2lnbmF0dXJl"}}, "eyJhbGciOiJIUzI1"},
    {{{"client", {{"Secret", Json::array({1, 2})}}}}, "[1"},
    {{{"oauth", "ya29.a0AfH6SMBxyz-123_abc"}}, "a0AfH6SMBxyz"},
};

// Every text the run's views draw for a step with these arguments.
std::vector<std::pair<std::string, std::string>> argument_views(const Json& args) {
  StepManager steps;
  add_step(steps, Step{.step_id = "root", .kind = "agent", .name = "lead", .status = "running"});
  Step call{.step_id = "call", .kind = "tool", .name = "http_request", .status = "finished", .args = args};
  add_step(steps, call, "root");
  const TranscriptSnapshot snapshot = build_transcript_snapshot(RendererState(), steps);
  std::string view;
  for (const auto& r : build_transcript_view(snapshot).body) view += draw(*r, 200);
  std::string summary;
  for (const auto& r : render_summary_panels(Json::object(), steps)) summary += draw(*r, 60);
  return {{"pretty_args", pretty_args(args)},
          {"format_step", format_step(call).args_text.value_or("")},
          {"transcript view", view},
          {"summary panels", summary}};
}

TEST(RedactionViews, ArgumentsAreMaskedEverywhere) {
  for (const auto& c : kArgsCases) {
    for (const auto& [view, text] : argument_views(c.args)) {
      EXPECT_EQ(text.find(c.secret), std::string::npos) << view << " shows " << c.secret;
      EXPECT_NE(text.find(kMask), std::string::npos) << view << " has no mask for " << c.secret;
    }
  }
}

struct OutputCase {
  std::string output;
  std::string secret;
};

const OutputCase kOutputCases[] = {
    {"Call with sk-CCCCCCCCCCCCCCCCCCCCCCCC please", "CCCCCCCCCCCCCCCCCCCC"},
    {"token ghs_DDDDDDDDDDDDDDDDDDDDDDDD in **bold**", "DDDDDDDDDDDDDDDDDDDD"},
    {"```json\n{\"auth\": \"eyJhbGciOi.eyJzdWIi.c2lnbmF0\"}\n```", "eyJzdWIi"},
    {"refresh: ghr_EEEEEEEEEEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEEEEEE"},
};

TEST(RedactionViews, OutputsAreMaskedEverywhere) {
  for (const auto& c : kOutputCases) {
    RendererState state;
    state.set_final_output(c.output);
    StepManager steps;
    std::string summary;
    for (const auto& r : render_summary_panels(state, steps)) summary += draw(*r, 100);
    const std::vector<std::pair<std::string, std::string>> views = {
        {"pretty_out", pretty_out(c.output)},
        {"main panel", draw(create_main_panel(c.output, "Assistant"), 100)},
        {"tool panel", draw(create_tool_panel("Fetch", c.output, "finished"), 100)},
        {"context panel", draw(create_context_panel("Helper", c.output), 100)},
        {"final panel", draw(*build_final_panel(state), 100)},
        {"summary panels", summary},
    };
    for (const auto& [view, text] : views) {
      EXPECT_EQ(text.find(c.secret), std::string::npos) << view << " shows " << c.secret;
      EXPECT_NE(text.find(kMask), std::string::npos) << view << " has no mask for " << c.secret;
    }
  }
}

TEST(RedactionViews, LabelsQueriesAndHeadersAreMasked) {
  StepManager steps;
  Step thinking{.step_id = "t", .kind = "thinking", .name = "think", .status = "finished"};
  thinking.metadata = {{"thinking_and_activity_info", "try ghp_FFFFFFFFFFFFFFFFFFFFFFFF first"}};
  add_step(steps, Step{.step_id = "root", .kind = "agent", .name = "lead", .status = "running"});
  add_step(steps, thinking, "root");
  const Json state = {{"meta", {{"run_id", "sk-GGGGGGGGGGGGGGGGGGGGGGGG"},
                                {"input_message", "why does ya29.HHHHHHHH fail?"}}}};
  const TranscriptView view = build_transcript_view(build_transcript_snapshot(state, steps));
  std::string text;
  for (const auto& r : view.header) text += draw(*r, 200);
  for (const auto& r : view.body) text += draw(*r, 200);
  for (const char* secret : {"FFFFFFFFFFFFFFFFFFFF", "GGGGGGGGGGGGGGGGGGGG", "HHHHHHHH"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace rovid_uve
