// The end of a run on its renderer: the text written back, the statistics
// handed to the completion, the text returned and the transcript's text.
#include <gtest/gtest.h>

#include "rovid_uve/client/run_rendering.hpp"
#include "run_stream_fixture.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::KeepingRenderer;

// A renderer without a state: a buffer and a final text of its own, each
// optional.
struct PlainRenderer : RunRenderer {
  void on_start(const Json&) override {}
  void on_event(const Json&) override {}
  void on_complete(const RunStats& stats) override { completions.push_back(stats); }
  RendererTextParts text_parts() override {
    return {.buffer = has_buffer ? &buffer : nullptr, .final_text = has_final_text ? &final_text : nullptr};
  }
  bool has_buffer = false;
  bool has_final_text = false;
  TranscriptBuffer buffer;
  std::string final_text;
  std::vector<RunStats> completions;
};

TEST(Finalisation, TheFinalTextIsWrittenBackBeforeTheCompletion) {
  struct Case {
    const char* name;
    std::string state_final_text;
    std::vector<std::string> buffer;
    std::string final_text;
    std::string returned;
    std::string state_after;
    std::vector<std::string> buffer_after;
  };
  const Case cases[] = {
      {"empty state", "", {}, "Answer", "Answer", "Answer", {"Answer"}},
      {"visible state text stays", "Earlier", {}, "Answer", "Answer", "Earlier", {"Answer"}},
      {"blank state text is replaced", " \n", {}, "Answer", "Answer", "Answer", {"Answer"}},
      {"collected chunks stand in for the text", "", {"Hel", "lo"}, "", "Hello", "Hello", {"Hel", "lo", "Hello"}},
      {"nothing at all", "", {}, "", "No agent response received.", "", {}},
  };
  const AgentRunRenderingManager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepingRenderer renderer;
    renderer.state.final_text = c.state_final_text;
    renderer.state.buffer.lines = c.buffer;
    const std::string text = finalize_render_manager(manager, renderer, c.final_text, Json{{"input_tokens", 3}},
                                                     12.0, 15.5);
    EXPECT_EQ(text, c.returned);
    EXPECT_EQ(renderer.state.final_text, c.state_after);
    EXPECT_EQ(renderer.final_text_at_completion, c.state_after) << "the completion sees the written-back text";
    EXPECT_EQ(renderer.state.buffer.lines, c.buffer_after);
    ASSERT_EQ(renderer.completions.size(), 1u);
    EXPECT_EQ(renderer.completions[0].started_at, 12.0);
    EXPECT_EQ(renderer.completions[0].finished_at, 15.5);
    EXPECT_EQ(renderer.completions[0].usage, (Json{{"input_tokens", 3}}));
  }
}

TEST(Finalisation, MissingTimesGiveADurationOfZero) {
  const AgentRunRenderingManager manager;
  KeepingRenderer renderer;
  manager.finalize_renderer(renderer, "x", Json::object(), 12.0, std::nullopt);
  EXPECT_EQ(renderer.completions.at(0).started_at, 12.0);
  EXPECT_EQ(renderer.completions.at(0).finished_at, 12.0);

  const double before = monotonic_now();
  manager.finalize_renderer(renderer, "x", Json::object(), 0.0, 0.0);
  EXPECT_GE(renderer.completions.at(1).started_at, before) << "a start of 0 counts as missing";
  EXPECT_EQ(renderer.completions.at(1).finished_at, renderer.completions.at(1).started_at);
}

TEST(Finalisation, RenderersWithoutAState) {
  const AgentRunRenderingManager manager;
  PlainRenderer with_text;
  with_text.has_final_text = true;
  EXPECT_EQ(manager.finalize_renderer(with_text, "Answer", Json::object(), std::nullopt, std::nullopt), "Answer");
  EXPECT_EQ(with_text.final_text, "Answer");
  EXPECT_TRUE(with_text.buffer.lines.empty()) << "only a state's buffer is written back into";

  PlainRenderer bare;
  EXPECT_EQ(manager.finalize_renderer(bare, "Answer", Json::object(), std::nullopt, std::nullopt), "Answer");
  EXPECT_EQ(bare.completions.size(), 1u);

  PlainRenderer with_buffer;
  with_buffer.has_buffer = true;
  with_buffer.has_final_text = true;
  with_buffer.buffer.lines = {"a", "b"};
  EXPECT_EQ(manager.finalize_renderer(with_buffer, "", Json::object(), std::nullopt, std::nullopt), "ab");
  EXPECT_EQ(with_buffer.final_text, "ab");
}

TEST(TranscriptOutput, ChangesNothing) {
  EXPECT_EQ(derive_transcript_output(nullptr, ""), "No agent response received.");
  EXPECT_EQ(derive_transcript_output(nullptr, "text"), "text");
  KeepingRenderer renderer;
  renderer.state.buffer.lines = {"col", "lected"};
  EXPECT_EQ(derive_transcript_output(&renderer, ""), "collected");
  EXPECT_EQ(derive_transcript_output(&renderer, "final"), "final");
  EXPECT_EQ(renderer.state.final_text, "");
  EXPECT_EQ(renderer.state.buffer.lines.size(), 2u);
  EXPECT_TRUE(renderer.completions.empty());
}

}  // namespace
