// Spinner permission and guards, and the renderer of a run.
#include <gtest/gtest.h>

#include "console/io.hpp"
#include "rovid_uve/cli/command/object.hpp"
#include "rovid_uve/cli/core/rendering.hpp"

namespace rovid_uve::cli {
namespace {

struct Ctx {
  Command root{.name = "zid"};
  Context ctx{root, "zid"};
  Ctx() { ctx.obj = std::make_shared<ContextObject>(); }
};

TEST(SpinnerTest, PermissionByTtyFlagViewAndTerminal) {
  auto terminal = console::Console::capture(80, console::ColorSystem::none, true);
  auto plain = console::Console::capture(80, console::ColorSystem::none, false);
  Ctx c;
  EXPECT_TRUE(can_use_spinner(&c.ctx, *terminal));
  EXPECT_TRUE(can_use_spinner(nullptr, *terminal));
  EXPECT_FALSE(can_use_spinner(&c.ctx, *plain));
  c.ctx.obj->set("view", std::string("RICH"));
  EXPECT_TRUE(can_use_spinner(&c.ctx, *terminal));
  c.ctx.obj->set("view", std::string("json"));
  EXPECT_FALSE(can_use_spinner(&c.ctx, *terminal));
  c.ctx.obj->set("view", std::string("rich"));
  c.ctx.obj->set("tty", false);
  EXPECT_FALSE(can_use_spinner(&c.ctx, *terminal));
}

TEST(SpinnerTest, GuardYieldsAHandleOnlyWhenShown) {
  auto plain = console::Console::capture(80, console::ColorSystem::none, false);
  {
    SpinnerGuard guard(nullptr, "[bold blue]Working\xE2\x80\xA6[/bold blue]", plain.get());
    EXPECT_EQ(guard.status(), nullptr);
    update_spinner(guard.status(), "x");
    stop_spinner(guard.status());
  }
  EXPECT_EQ(plain->captured(), "");
  auto terminal = console::Console::capture(80, console::ColorSystem::none, true);
  {
    SpinnerGuard guard(nullptr, "[bold blue]Working\xE2\x80\xA6[/bold blue]", terminal.get());
    ASSERT_NE(guard.status(), nullptr);
    update_spinner(guard.status(), "Almost\xE2\x80\xA6");
    EXPECT_EQ(guard.status()->status().plain(), "Almost\xE2\x80\xA6");
    stop_spinner(guard.status());
  }  // a second stop is harmless
}

struct Registry : RendererRegistry {
  RichStreamRenderer* seen = nullptr;
  void register_active_renderer(RichStreamRenderer* renderer) override { seen = renderer; }
};

TEST(BuildRendererTest, CapturesWhenSavingAndRegistersInThePalette) {
  auto io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(io);
  Ctx c;
  auto registry = std::make_shared<Registry>();
  c.ctx.obj->set("_slash_session", std::shared_ptr<RendererRegistry>(registry));
  RunRenderer run = build_renderer(&c.ctx, {.save_path = std::string("out.md")});
  ASSERT_NE(run.renderer, nullptr);
  ASSERT_NE(run.capturing, nullptr);
  EXPECT_EQ(run.capturing->original_console, run.console);
  EXPECT_EQ(registry->seen, run.renderer.get());
  RunRenderer plain = build_renderer(nullptr, {.verbose = true});
  EXPECT_EQ(plain.capturing, nullptr);
  EXPECT_NE(plain.renderer, nullptr);
}

}  // namespace
}  // namespace rovid_uve::cli
