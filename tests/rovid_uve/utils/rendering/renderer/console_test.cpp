// The capturing console and the renderer settings record.
#include "rovid_uve/utils/rendering/renderer/console.hpp"

#include <gtest/gtest.h>

#include "console/rule.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"

namespace {

using rovid_uve::CapturingConsole;

TEST(CapturingConsole, KeepsPlainTextWhileCapturing) {
  auto screen = console::Console::capture(20, console::ColorSystem::truecolor);
  CapturingConsole out(screen);
  out.print("not kept");
  EXPECT_TRUE(out.captured_output.empty());
  EXPECT_EQ(out.get_captured_output(), "");

  out.capture = true;
  out.print("[dim]first[/dim]");
  out.print("second");
  EXPECT_EQ(out.get_captured_output(), "first\nsecond\n");
  EXPECT_NE(screen->captured().find("\x1b["), std::string::npos);  // the screen got the styles

  out.capture = false;
  out.print("while off");
  EXPECT_EQ(out.get_captured_output(), "");
  out.capture = true;
  EXPECT_EQ(out.get_captured_output(), "first\nsecond\n");

  // Wrapped at the console's width; other operations are the console's own.
  out.print("one two three four five six");
  EXPECT_EQ(out.captured_output.back(), "one two three four \nfive six\n");
  EXPECT_EQ(out->width(), 20);
  (*out).print(console::Rule());
  EXPECT_EQ(out.captured_output.size(), 3u);
}

TEST(RendererConfig, Defaults) {
  const rovid_uve::RendererConfig config;
  EXPECT_EQ(config.refresh_debounce, 0.25);
  EXPECT_TRUE(config.render_thinking && config.live && config.persist_live);
  EXPECT_EQ(config.summary_display_window, 20);
  EXPECT_EQ(config.summary_max_steps, 0);
  EXPECT_FALSE(config.append_finished_snapshots);
  EXPECT_EQ(config.snapshot_max_chars, 0);
  EXPECT_EQ(config.snapshot_max_lines, 0);
  EXPECT_EQ(config, (rovid_uve::RendererConfig{}));
  EXPECT_NE(config, (rovid_uve::RendererConfig{.live = false}));
}

}  // namespace
