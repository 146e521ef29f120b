// The pause/resume holder around a live region of a console.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "console/io.hpp"
#include "rovid_uve/hitl/callback.hpp"
#include "rovid_uve/hitl/live_renderer.hpp"
#include "support/virtual_screen.hpp"

namespace zid_test {
namespace {

using rovid_uve::PauseResumeCallback;

class PauseResumeTest : public ::testing::Test {
 protected:
  static std::shared_ptr<console::StringIO> terminal() {
    auto io = std::make_shared<console::StringIO>();
    io->set_terminal(console::Stream::out, true);
    io->set_terminal_width(40);
    io->set_terminal_height(10);
    return io;
  }
  std::shared_ptr<console::StringIO> io_ = terminal();
  console::Console console_{{.io = io_}};
};

TEST_F(PauseResumeTest, WithoutARendererNothingHappens) {
  PauseResumeCallback holder;
  EXPECT_NO_THROW(holder.pause());
  EXPECT_NO_THROW(holder.resume());
  EXPECT_EQ(io_->out_text(), "");
}

TEST_F(PauseResumeTest, PauseStopsTheLiveRegionAndResumeStartsANewOne) {
  auto renderer = std::make_shared<LiveRenderer>(console_, "[bold]thinking...[/bold]");
  renderer->ensure_live();
  PauseResumeCallback holder;
  holder.set_renderer(renderer);
  holder.pause();
  holder.pause();  // finds no live region: does nothing more
  EXPECT_EQ(renderer->shutdowns, 2);
  EXPECT_FALSE(renderer->is_live());
  console_.print("Approve this tool call?");
  holder.resume();
  EXPECT_EQ(renderer->ensures, 2);
  EXPECT_TRUE(renderer->is_live());

  VirtualScreen screen(10, 40);
  screen.feed(io_->out_text());
  EXPECT_EQ(screen.row_text(0), "thinking...");  // the stopped region's last frame stays
  EXPECT_EQ(screen.row_text(1), "Approve this tool call?");
  EXPECT_EQ(screen.row_text(2), "thinking...");  // the new region, below the prompt
  EXPECT_TRUE(screen.cell(2, 0).bold);
}

TEST_F(PauseResumeTest, AMissingOperationMakesItsCallDoNothing) {
  struct EnsureOnly {
    int ensures = 0;
    void ensure_live() { ++ensures; }
  };
  auto renderer = std::make_shared<EnsureOnly>();
  PauseResumeCallback holder;
  holder.set_renderer(renderer);
  holder.pause();
  holder.resume();
  EXPECT_EQ(renderer->ensures, 1);

  int shutdowns = 0;
  holder.set_renderer(PauseResumeCallback::LiveDisplay{.shutdown_live = [&] { ++shutdowns; }});
  holder.pause();
  holder.resume();
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(renderer->ensures, 1);
}

TEST_F(PauseResumeTest, DetachingLeavesTheRendererAlone) {
  auto renderer = std::make_shared<LiveRenderer>(console_, "x");
  PauseResumeCallback holder;
  holder.set_renderer(renderer);
  holder.set_renderer(std::shared_ptr<LiveRenderer>());
  holder.pause();
  holder.resume();
  holder.set_renderer(renderer);
  holder.set_renderer(std::nullopt);
  holder.pause();
  holder.resume();
  EXPECT_EQ(renderer->shutdowns, 0);
  EXPECT_EQ(renderer->ensures, 0);
}

TEST_F(PauseResumeTest, RendererErrorsReachTheCaller) {
  PauseResumeCallback holder;
  holder.set_renderer(PauseResumeCallback::LiveDisplay{
      .shutdown_live = [] { throw base::RuntimeError("stuck"); }, .ensure_live = [] { throw base::ValueError("no"); }});
  EXPECT_THROW(holder.pause(), base::RuntimeError);
  EXPECT_THROW(holder.resume(), base::ValueError);
}

}  // namespace
}  // namespace zid_test
