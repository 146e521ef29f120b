#include "rovid_uve/utils/run_renderer.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

namespace old_path = rovid_uve::run_renderer;

TEST(RunRendererPath, OffersTheSixNamesInOrder) {
  EXPECT_EQ(old_path::kPublicNames,
            (std::array<std::string_view, 6>{"CapturingConsole", "RendererConfig", "RichStreamRenderer", "RunStats",
                                             "StepManager", "render_debug_event"}));
}

TEST(RunRendererPath, NamesAreTheDefiningEntities) {
  static_assert(std::is_same_v<old_path::CapturingConsole, rovid_uve::CapturingConsole>);
  static_assert(std::is_same_v<old_path::RendererConfig, rovid_uve::RendererConfig>);
  static_assert(std::is_same_v<old_path::RichStreamRenderer, rovid_uve::RichStreamRenderer>);
  static_assert(std::is_same_v<old_path::RunStats, rovid_uve::RunStats>);
  static_assert(std::is_same_v<old_path::StepManager, rovid_uve::StepManager>);
  using DebugFn = void (*)(const base::Json&, console::Console&, const rovid_uve::DebugEventOptions&);
  const DebugFn old_fn = &old_path::render_debug_event;
  const DebugFn new_fn = &rovid_uve::render_debug_event;
  EXPECT_EQ(old_fn, new_fn);
  EXPECT_EQ(&old_path::logger(), &base::logging::get_logger("rovid_uve.run_renderer"));
  EXPECT_EQ(old_path::logger().name(), "rovid_uve.run_renderer");
}

TEST(RunRendererPath, RenderersFromEitherPathPrintTheSame) {
  const base::Json meta = {{"agent_name", "research_agent"}, {"model", "m-1"}, {"input_message", "Find the caf\u00e9"}};
  const auto old_console = console::Console::capture(70);
  const auto new_console = console::Console::capture(70);
  old_path::RendererConfig old_cfg;
  old_cfg.live = false;
  rovid_uve::RendererConfig new_cfg;
  new_cfg.live = false;
  old_path::RichStreamRenderer old_renderer({.console = old_console, .cfg = old_cfg});
  rovid_uve::RichStreamRenderer new_renderer({.console = new_console, .cfg = new_cfg});
  old_renderer.on_start(meta);
  new_renderer.on_start(meta);
  EXPECT_FALSE(new_console->captured().empty());
  EXPECT_EQ(old_console->captured(), new_console->captured());

  // The companions work alike through the old names.
  old_path::CapturingConsole capturing(console::Console::capture(40), true);
  capturing.print("saved");
  EXPECT_EQ(capturing.get_captured_output(), "saved\n");
  old_path::StepManager steps(0);
  EXPECT_EQ(steps.start_or_get({.kind = "tool", .name = "x"})->step_id, "t::c::tool::x::1");
  old_path::RunStats stats;
  stats.stop();
  EXPECT_TRUE(stats.finished_at);
}

}  // namespace
