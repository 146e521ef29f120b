#include "rovid_uve/utils/rendering/renderer/factory.hpp"

#include <gtest/gtest.h>

#include "console/io.hpp"
#include "rovid_uve/utils/rendering/renderer.hpp"
#include "support/golden.hpp"

namespace rovid_uve {
namespace {

using base::Json;

struct Flags {
  bool live, persist_live, render_thinking, append_finished_snapshots, verbose;
  bool operator==(const Flags&) const = default;
};

Flags flags(const RichStreamRenderer& r) {
  const auto& c = r.cfg();
  return {c.live, c.persist_live, c.render_thinking, c.append_finished_snapshots, r.verbose()};
}

TEST(RendererFactories, Presets) {
  const auto console = console::Console::capture(80);
  EXPECT_EQ(flags(*make_default_renderer({.console = console})), (Flags{true, true, true, false, false}));
  EXPECT_EQ(flags(*make_default_renderer({.console = console, .verbose = true})), (Flags{true, true, true, false, true}));
  EXPECT_EQ(flags(*make_verbose_renderer({.console = console})), (Flags{true, true, true, false, true}));
  EXPECT_EQ(flags(*make_minimal_renderer({.console = console})), (Flags{false, false, false, false, false}));
  EXPECT_EQ(flags(*make_silent_renderer({.console = console})), (Flags{false, false, false, false, false}));
  EXPECT_EQ(make_minimal_renderer({.console = console})->console(), console);
}

TEST(RendererFactories, OverridesWinOverPresets) {
  EXPECT_EQ(flags(*make_minimal_renderer({.cfg_overrides = Json{{"live", true}}})),
            (Flags{true, false, false, false, false}));
  EXPECT_EQ(flags(*make_verbose_renderer({.cfg_overrides = Json{{"append_finished_snapshots", true}}})),
            (Flags{true, true, true, true, true}));
  const Json overrides = {{"no_such_field", 1}, {"live", false}, {"render_thinking", "yes"}, {"summary_max_steps", 7}};
  const Json before = overrides;
  const auto renderer = make_default_renderer({.cfg_overrides = overrides});
  EXPECT_FALSE(renderer->cfg().live);
  EXPECT_TRUE(renderer->cfg().render_thinking);  // a text does not fit a flag
  EXPECT_EQ(renderer->cfg().summary_max_steps, 7);
  EXPECT_EQ(renderer->steps().max_steps(), 7);
  EXPECT_EQ(overrides, before);
  EXPECT_EQ(make_default_renderer({.cfg_overrides = Json::object()})->cfg(), RendererConfig{});
  EXPECT_EQ(make_default_renderer()->steps().max_steps(), 0);
}

TEST(RendererFactories, BuildConfigCopies) {
  const RendererConfig base;
  const RendererConfig changed = factory_detail::build_config(base, Json{{"refresh_debounce", 1}, {"snapshot_max_lines", nullptr}});
  EXPECT_EQ(changed.refresh_debounce, 1.0);
  EXPECT_EQ(changed.snapshot_max_lines, std::nullopt);
  EXPECT_EQ(base, RendererConfig{});
  auto a = make_minimal_renderer();
  auto b = make_minimal_renderer();
  a->cfg().live = true;
  EXPECT_FALSE(b->cfg().live);
}

TEST(RendererFactories, BuildPassesOnlyDeclaredOptions) {
  const auto console = console::Console::capture(80);
  auto buffer = std::make_shared<TranscriptBuffer>();
  RendererFactoryOptions options{.console = console,
                                 .verbose = true,
                                 .transcript_buffer = buffer,
                                 .callbacks = RendererCallbacks{{"on_done", 1}}};
  const auto minimal = options.build(RendererFactory::minimal);
  EXPECT_FALSE(minimal->verbose());
  EXPECT_EQ(minimal->console(), console);
  EXPECT_EQ(minimal->shared_transcript_buffer(), buffer);
  EXPECT_EQ(minimal->callbacks().size(), 1u);
  EXPECT_TRUE(options.build(RendererFactory::default_renderer)->verbose());
  options.verbose = false;
  EXPECT_FALSE(options.build(RendererFactory::default_renderer)->verbose());
  options.verbose.reset();
  EXPECT_FALSE(options.build(RendererFactory::default_renderer)->verbose());
  EXPECT_TRUE(options.build(RendererFactory::verbose)->verbose());
  // The caller's buffer is the one the renderer collects into.
  minimal->transcript_buffer().append("token");
  EXPECT_EQ(buffer->render(), "token");
}

TEST(RendererFactories, SilentRendererWritesNowhereVisible) {
  auto process = std::make_shared<console::StringIO>();
  console::ScopedIO io(process);
  const auto silent = RendererFactoryOptions{}.build(RendererFactory::silent);
  EXPECT_FALSE(silent->console()->is_terminal());
  silent->console()->print("hidden");
  EXPECT_EQ(process->out_text(), "");
  EXPECT_TRUE(silent->callbacks().empty());
  // Given a console, the silent renderer prints where that console does.
  const auto console = console::Console::capture(80);
  make_silent_renderer({.console = console})->console()->print("shown");
  EXPECT_EQ(console->captured(), "shown\n");
}

TEST(PrintPanel, DefaultsAndOptions) {
  auto process = std::make_shared<console::StringIO>();
  console::ScopedIO io(process);
  print_panel("Hello [bold]there[/bold]");
  zid_test::expect_golden("rendering/print_panel_default.txt", process->out_text());
  const auto console = console::Console::capture(40);
  print_panel("Body", {.title = "Title", .border_style = "red", .padding = {0, 1}, .console = console});
  EXPECT_EQ(console->captured(), " ─────────────── Title ──────────────── \n  Body                                  \n"
                                 " ────────────────────────────────────── \n");
  EXPECT_EQ(renderer::kPublicNames.size(), 9u);
}

}  // namespace
}  // namespace rovid_uve
