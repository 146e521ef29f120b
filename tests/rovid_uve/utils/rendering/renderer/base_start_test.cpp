// The renderer's construction and the start of a run: header rule, user
// request panel, root agent name and query.
#include "rovid_uve/utils/rendering/renderer/base.hpp"

#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "base/scoped_override.hpp"
#include "console/text.hpp"

namespace rovid_uve {
namespace {

using base::Json;

class RunStart : public ::testing::Test {
 protected:
  std::shared_ptr<console::Console> console_ = console::Console::capture(60);
  RichStreamRenderer renderer_{{.console = console_}};

  std::string printed() const { return console_->captured(); }
};

TEST(RendererConstruction, DefaultsPrintNothingAndShareTheirParts) {
  const auto console = console::Console::capture(60);
  RichStreamRenderer renderer({.console = console});
  EXPECT_FALSE(renderer.verbose());
  EXPECT_EQ(renderer.cfg(), RendererConfig{});
  EXPECT_TRUE(renderer.callbacks().empty());
  EXPECT_EQ(renderer.steps().max_steps(), 0);
  EXPECT_EQ(renderer.shared_transcript_buffer(), nullptr);
  EXPECT_EQ(&renderer.transcript_buffer(), &renderer.state().buffer);
  EXPECT_EQ(renderer.header_text(), "");
  EXPECT_FALSE(renderer.started_at());
  EXPECT_FALSE(renderer.root_query());
  EXPECT_FALSE(renderer.root_agent_friendly());
  EXPECT_FALSE(renderer.root_agent_step_id());
  EXPECT_FALSE(renderer.root_query_attached());
  EXPECT_EQ(console->captured(), "");

  RichStreamRenderer bounded({.console = console, .cfg = RendererConfig{.summary_max_steps = 7}});
  EXPECT_EQ(bounded.steps().max_steps(), 7);
  RichStreamRenderer unbounded({.console = console, .cfg = RendererConfig{.summary_max_steps = std::nullopt}});
  EXPECT_EQ(unbounded.steps().max_steps(), 0);
}

TEST(RendererConstruction, AnEmptyCallerBufferIsStillTheOneThatGetsTheText) {
  auto buffer = std::make_shared<TranscriptBuffer>();
  RichStreamRenderer renderer({.console = console::Console::capture(60), .transcript_buffer = buffer});
  EXPECT_EQ(renderer.shared_transcript_buffer(), buffer);
  EXPECT_EQ(&renderer.transcript_buffer(), buffer.get());

  auto started = std::make_shared<TranscriptBuffer>();
  started->append("earlier ");
  RichStreamRenderer resumed({.console = console::Console::capture(60), .transcript_buffer = started});
  EXPECT_EQ(resumed.state().buffer.render(), "earlier ");
}

TEST_F(RunStart, EmptyMetadataPrintsTheAgentWordAsARuleAndNoPanel) {
  base::ScopedOverride clock(monotonic_clock(), MonotonicClock([] { return 42.5; }));
  renderer_.on_start(Json::object());
  EXPECT_EQ(renderer_.header_text(), "\U0001F916 agent");
  EXPECT_EQ(renderer_.started_at(), 42.5);
  EXPECT_EQ(renderer_.state().meta, Json::object());
  EXPECT_FALSE(renderer_.root_query());
  EXPECT_FALSE(renderer_.root_agent_friendly());
  const std::string out = printed();
  EXPECT_NE(out.find("\u2500 \U0001F916 agent \u2500"), std::string::npos) << out;
  EXPECT_EQ(out.find("User Request"), std::string::npos);
}

TEST_F(RunStart, HeaderPartsAndUserRequest) {
  const Json meta = {{"agent_name", "demo-agent"}, {"model", "small-model"}, {"run_id", "run-42"},
                     {"agent_id", " agent-1 "}, {"input_message", "  What is **new**?  "}};
  renderer_.on_start(meta);
  EXPECT_EQ(renderer_.header_text(), "\U0001F916 demo-agent \u2022 small-model \u2022 run-42");
  EXPECT_EQ(renderer_.root_agent_friendly(), "Demo Agent");
  EXPECT_EQ(renderer_.root_query(), "What is **new**?");
  EXPECT_EQ(renderer_.steps().root_agent_id(), "agent-1");
  EXPECT_EQ(renderer_.state().meta, meta);
  const std::string out = printed();
  EXPECT_NE(out.find("\U0001F916 demo-agent \u2022 small-model \u2022 run-42"), std::string::npos) << out;
  EXPECT_NE(out.find("User Request"), std::string::npos) << out;
  EXPECT_NE(out.find("Query: What is new?"), std::string::npos) << out;
}

TEST_F(RunStart, HeaderVariants) {
  struct Case {
    Json meta;
    std::string header;
  };
  const Case cases[] = {
      {Json{{"agent_name", ""}}, "\U0001F916"},
      {Json{{"agent_name", nullptr}}, "\U0001F916"},
      {Json{{"model", 4}}, "\U0001F916 agent \u2022 4"},
      {Json{{"model", ""}, {"run_id", "r"}}, "\U0001F916 agent \u2022 r"},
  };
  for (const auto& c : cases) {
    renderer_.on_start(c.meta);
    EXPECT_EQ(renderer_.header_text(), c.header) << c.meta;
  }
}

TEST_F(RunStart, ServerValuesAreShownAsTheyAreNotAsMarkup) {
  // Before, a model or agent name holding brackets was read as console
  // markup: styles applied, text lost, or the whole header refused.
  renderer_.on_start(Json{{"agent_name", "[bold]x[/bold]"}, {"model", "m[/]"}, {"run_id", "r\\"}});
  EXPECT_EQ(renderer_.header_text(), "\U0001F916 [bold]x[/bold] \u2022 m[/] \u2022 r\\");
  EXPECT_NE(printed().find("\U0001F916 [bold]x[/bold] \u2022 m[/] \u2022 r\\ "), std::string::npos) << printed();
}

TEST_F(RunStart, QueryLookupOrderAndLimit) {
  struct Case {
    Json meta;
    std::optional<std::string> root_query;
    std::string shown;
  };
  const std::string long_query(200, 'q');
  const Case cases[] = {
      {Json{{"input_message", "a"}, {"query", "b"}, {"message", "c"}}, "a", "Query: a"},
      {Json{{"input_message", ""}, {"query", "b"}, {"message", "c"}}, "b", "Query: b"},
      {Json{{"message", "c"}}, "c", "Query: c"},
      {Json{{"meta", {{"input_message", "nested"}}}}, "nested", "Query: nested"},
      {Json{{"meta", "not a mapping"}}, std::nullopt, ""},
      {Json{{"query", "   "}}, std::nullopt, ""},
      {Json{{"query", long_query}}, std::string(159, 'q') + "\u2026", std::string(40, 'q')},
  };
  for (const auto& c : cases) {
    console_->clear_captured();
    renderer_.on_start(c.meta);
    EXPECT_EQ(renderer_.root_query(), c.root_query) << c.meta;
    if (c.shown.empty()) {
      EXPECT_EQ(printed().find("User Request"), std::string::npos) << c.meta;
    } else {
      EXPECT_NE(printed().find(c.shown), std::string::npos) << printed();
    }
  }
  // The panel shows the long query in full: 200 characters over the lines.
  console_->clear_captured();
  renderer_.on_start(Json{{"query", long_query}});
  std::size_t shown = 0;
  for (char ch : printed()) shown += ch == 'q';
  EXPECT_EQ(shown, 200u + 1u);  // the 200 of the query and the "q" of "Query:"
}

TEST_F(RunStart, ARepeatedStartPrintsAgainAndResetsTheAttachment) {
  renderer_.on_start(Json{{"agent_id", "first"}, {"agent_name", "bot"}, {"query", "hello"}});
  renderer_.on_start(Json{{"agent_name", "bot"}, {"run_id", "run-9"}, {"query", "hello"}});
  EXPECT_FALSE(renderer_.root_query_attached());
  EXPECT_EQ(renderer_.steps().root_agent_id(), "first");
  const std::string out = printed();
  EXPECT_NE(out.find("\U0001F916 bot \u2500"), std::string::npos) << out;
  EXPECT_NE(out.find("\U0001F916 bot \u2022 run-9"), std::string::npos) << out;
  std::size_t panels = 0;
  for (std::size_t at = out.find("User Request"); at != std::string::npos; at = out.find("User Request", at + 1))
    ++panels;
  EXPECT_EQ(panels, 2u);
  EXPECT_THROW(renderer_.on_start(Json::array()), base::TypeError);
}

// A console whose output stream fails: every print throws.
class ThrowingBuf : public std::streambuf {
 protected:
  int_type overflow(int_type) override { throw std::runtime_error("terminal gone"); }
};

TEST(RunStartFailures, AFailingRuleFallsBackToALineAndIsLogged) {
  ThrowingBuf buf;
  std::ostream out(&buf);
  out.exceptions(std::ios::badbit);
  auto console = std::make_shared<console::Console>(console::ConsoleOptions{.width = 40, .out = &out});
  RichStreamRenderer renderer({.console = console});
  base::logging::Capture log("rovid_uve.run_renderer");
  renderer.on_start(Json{{"agent_name", "a"}});
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Failed to render header rule", "Failed to print header fallback"}));
  EXPECT_EQ(renderer.header_text(), "\U0001F916 a");
  // The user request panel is not guarded.
  EXPECT_THROW(renderer.on_start(Json{{"agent_name", "a"}, {"query", "q"}}), std::runtime_error);
}

TEST(HumanizeAgentSlug, Table) {
  struct Case {
    Json value;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"sales_agent-pro", "Sales Agent Pro"},
      {"  data__pipeline  ", "Data Pipeline"},
      {"QAbot", "QAbot"},
      {"\u00e9cole-bot", "\u00c9cole Bot"},
      {"", std::nullopt},
      {"_ - __", std::nullopt},
      {5, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RichStreamRenderer::humanize_agent_slug(c.value), c.name) << c.value;
}

}  // namespace
}  // namespace rovid_uve
