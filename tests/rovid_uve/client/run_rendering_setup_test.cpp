// The renderer a run is shown on: which factory a renderer name picks, the
// buffer attached to every renderer handed out, the silent renderer's
// console, and the run's announcement.
#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "console/console.hpp"
#include "console/io.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"
#include "run_stream_fixture.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using M = AgentRunRenderingManager;

enum class Kind { default_quiet, verbose, minimal, silent };

// Which factory made a renderer, told by its settings and console.
Kind kind_of(const RichStreamRenderer& renderer, const console::IOStreams& process) {
  const RendererConfig& cfg = renderer.cfg();
  if (!cfg.live && !cfg.render_thinking) {
    return renderer.console()->io().get() == &process ? Kind::minimal : Kind::silent;
  }
  return renderer.verbose() ? Kind::verbose : Kind::default_quiet;
}

class RendererCreation : public ::testing::Test {
 protected:
  std::shared_ptr<console::StringIO> io_ = std::make_shared<console::StringIO>();
  console::ScopedIO scoped_{io_};
  M manager_;
};

TEST_F(RendererCreation, TheNamePicksTheFactory) {
  struct Case {
    RendererSpec spec;
    bool verbose;
    Kind expected;
  };
  const Case cases[] = {
      {"SILENT", false, Kind::silent},          {"Silent", true, Kind::silent},
      {"MINIMAL", false, Kind::minimal},        {"minimal", true, Kind::minimal},
      {"Verbose", false, Kind::verbose},        {" silent", false, Kind::default_quiet},
      {"plain", false, Kind::default_quiet},    {"", true, Kind::verbose},
      {Json(5), false, Kind::default_quiet},    {Json("minimal"), false, Kind::minimal},
      {nullptr, true, Kind::verbose},           {nullptr, false, Kind::default_quiet},
  };
  for (const Case& c : cases) {
    const auto renderer = manager_.create_renderer(c.spec, {.verbose = c.verbose});
    ASSERT_TRUE(renderer);
    EXPECT_EQ(kind_of(*renderer, *io_), c.expected) << static_cast<int>(c.expected);
    // A new renderer collects into the very buffer attached to it.
    ASSERT_TRUE(renderer->captured_transcript_buffer);
    EXPECT_EQ(renderer->captured_transcript_buffer, renderer->shared_transcript_buffer());
  }
}

TEST_F(RendererCreation, AGivenRendererIsUsedAsItIsWithANewBuffer) {
  auto given = make_minimal_renderer();
  std::shared_ptr<RichStreamRenderer> shared(std::move(given));
  const auto first = manager_.create_renderer(shared, {.verbose = true});
  EXPECT_EQ(first, shared);
  const auto buffer = first->captured_transcript_buffer;
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(buffer->lines.empty());
  EXPECT_NE(buffer, shared->shared_transcript_buffer());
  manager_.create_renderer(shared);
  EXPECT_NE(shared->captured_transcript_buffer, buffer) << "each call attaches a buffer of its own";
}

// A silent run must print nothing anywhere: its console used to be a new
// console on the process's output, so everything it showed reached it.
TEST_F(RendererCreation, TheSilentRendererPrintsNothingAnywhere) {
  const auto silent = manager_.create_renderer("silent");
  silent->console()->print("[bold]visible?[/bold]");
  silent->console()->rule("Transcript Events");
  EXPECT_EQ(io_->out_text(), "");
  EXPECT_EQ(io_->err_text(), "");
  EXPECT_FALSE(silent->console()->is_terminal());

  const auto minimal = manager_.create_renderer("minimal");
  minimal->console()->print("shown");
  EXPECT_EQ(io_->out_text(), "shown\n") << "the other renderers print on the process's output";
}

TEST(RunAnnouncement, StartRendererAnnouncesTheMetadata) {
  zid_test::KeepingRenderer renderer;
  const M manager;
  const Json meta = manager.build_initial_metadata("a1", "hello", Json{{"model", "m"}});
  M::start_renderer(renderer, meta);
  ASSERT_EQ(renderer.announced.size(), 1u);
  EXPECT_EQ(renderer.announced[0], meta);
}

TEST(ManagerLogger, DefaultsToTheModuleLogger) {
  EXPECT_EQ(M().logger().name(), "rovid_uve.client.run_rendering");
  auto& other = base::logging::get_logger("rovid_uve.agents");
  EXPECT_EQ(M(&other).logger().name(), "rovid_uve.agents");
}

}  // namespace
