// The transcript view on a capture console, through a small host that plays
// the renderer's part of the contract: it records the hooks the view calls,
// prints a marker for each of its summary sections, and on every event
// captures first and prints the raw panel while verbose.
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "support/scoped_tz.hpp"

namespace rovid_uve {
namespace {

using base::DateTime;
using base::Json;

const DateTime kStart = DateTime::utc(2024, 5, 1, 12, 0, 0);

class Host : public TranscriptModeMixin {
 public:
  explicit Host(bool verbose = false)
      : console_(console::Console::capture(120, console::ColorSystem::none, /*is_terminal=*/true)),
        verbose_(verbose) {
    state_.streaming_started_event_ts = kStart;
  }

  const std::shared_ptr<console::Console>& console() const override { return console_; }
  RendererState& state() override { return state_; }
  void apply_verbosity(bool verbose) override {
    if (verbose == verbose_) return;
    verbose_ = verbose;
    hooks.push_back(verbose ? "verbose" : "quiet");
  }
  void toggle_transcript_mode() override {
    std::lock_guard lock(mutex_);
    TranscriptModeMixin::toggle_transcript_mode();
  }
  void set_transcript_mode(bool enabled) override {
    std::lock_guard lock(mutex_);
    TranscriptModeMixin::set_transcript_mode(enabled);
  }

  // One event, `ms` after the start of the stream.
  void on_event(const std::string& id, int ms) {
    std::lock_guard lock(mutex_);
    const DateTime at = kStart + std::chrono::milliseconds(ms);
    capture_event(Json{{"event_type", "step"}, {"id", id}}, at);
    if (!verbose_) return;
    ensure_transcript_header();
    render_debug_event(state_.events.back(), *console_,
                       {.received_ts = at, .baseline_ts = state_.streaming_started_event_ts});
    print_transcript_hint();
  }

  // The screen since the last clear, escape codes removed.
  std::string screen() const {
    std::string all = console_->captured();
    const auto clear = all.rfind("\x1b[2J\x1b[H");
    if (clear != std::string::npos) all = all.substr(clear + 7);
    std::string plain;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\x1b') {
        while (i < all.size() && !std::isalpha(static_cast<unsigned char>(all[i]))) ++i;
        continue;
      }
      plain += all[i];
    }
    return plain;
  }
  int clears() const {
    const std::string all = console_->captured();
    int n = 0;
    for (auto at = all.find("\x1b[2J\x1b[H"); at != std::string::npos; at = all.find("\x1b[2J\x1b[H", at + 1)) ++n;
    return n;
  }

  using TranscriptModeMixin::capture_event;
  using TranscriptModeMixin::ensure_transcript_header;
  using TranscriptModeMixin::print_summary_hint;
  using TranscriptModeMixin::print_transcript_enabled_message;
  using TranscriptModeMixin::print_transcript_hint;
  using TranscriptModeMixin::summary_hint_printed_once;
  using TranscriptModeMixin::transcript_render_cursor;

  std::vector<std::string> hooks;
  std::shared_ptr<console::Console> console_;

 protected:
  void stop_live_display() override { hooks.push_back("stop_live"); }
  void render_summary_static_sections() override {
    hooks.push_back("static_sections");
    console_->print("<header and request>");
  }
  void render_summary_after_transcript_toggle() override {
    hooks.push_back("summary_panels");
    console_->print("<summary panels>");
  }

 private:
  std::mutex mutex_;
  RendererState state_;
  bool verbose_;
};

constexpr const char* kEnabled = "Transcript mode enabled \u2014 streaming raw transcript events.";
constexpr const char* kTranscriptHint = "Transcript view \u00b7 Press Ctrl+T to return to the summary.";
constexpr const char* kSummaryHint = "Press Ctrl+T to inspect raw transcript events.";
constexpr const char* kBackStreaming = "Returning to the summary view. Streaming will continue here.";

// The positions of the texts in the screen, in order; -1 where missing.
std::vector<long> positions(const std::string& screen, const std::vector<std::string>& texts) {
  std::vector<long> at;
  for (const auto& text : texts) {
    const auto found = screen.find(text);
    at.push_back(found == std::string::npos ? -1 : static_cast<long>(found));
  }
  return at;
}

bool in_order(const std::vector<long>& at) {
  for (std::size_t i = 0; i < at.size(); ++i)
    if (at[i] < 0 || (i > 0 && at[i] <= at[i - 1])) return false;
  return true;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TranscriptMode, SwitchingToTheShownViewDoesNothing) {
  Host host;
  host.set_transcript_mode(false);
  EXPECT_TRUE(host.hooks.empty());
  EXPECT_EQ(host.console_->captured(), "");
  host.toggle_transcript_mode();
  const std::string after_on = host.console_->captured();
  host.set_transcript_mode(true);
  EXPECT_EQ(host.console_->captured(), after_on);
  EXPECT_EQ(host.hooks, (std::vector<std::string>{"verbose", "stop_live"}));
}

TEST(TranscriptMode, SwitchingOnWithoutEventsShowsOnlyTheFrame) {
  Host host;
  host.console_->print("earlier output");
  host.toggle_transcript_mode();
  EXPECT_TRUE(host.transcript_mode_enabled());
  EXPECT_EQ(host.clears(), 1);
  const std::string screen = host.screen();
  EXPECT_TRUE(in_order(positions(screen, {kEnabled, "Transcript Events", kTranscriptHint}))) << screen;
  EXPECT_EQ(screen.find("earlier output"), std::string::npos);
  EXPECT_EQ(screen.find("SSE:"), std::string::npos);
  EXPECT_EQ(count(screen, "\n"), 3u) << screen;
}

TEST(TranscriptMode, BackfillShowsEarlierEventsThenLiveOnesFollowedByTheHint) {
  zid_test::ScopedTimeZone tz("UTC0");
  Host host;
  host.on_event("ev-1", 0);
  host.on_event("ev-2", 1500);
  host.on_event("ev-3", 2250);
  EXPECT_EQ(host.transcript_render_cursor(), 0u);
  EXPECT_EQ(host.console_->captured(), "");  // the summary view prints no panels

  host.toggle_transcript_mode();
  std::string screen = host.screen();
  EXPECT_TRUE(in_order(positions(screen, {kEnabled, "Transcript Events", "ev-1", "ev-2", "ev-3", kTranscriptHint})))
      << screen;
  // Each panel keeps the time it was received, against the stream's start.
  EXPECT_NE(screen.find("12:00:01.500 +00:00 (+1.50s)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("12:00:02.250 +00:00 (+2.25s)"), std::string::npos) << screen;
  EXPECT_EQ(host.transcript_render_cursor(), 3u);

  host.on_event("ev-4", 3000);
  screen = host.screen();
  EXPECT_TRUE(in_order(positions(screen, {"ev-3", kTranscriptHint, "ev-4"}))) << screen;
  EXPECT_EQ(count(screen, kTranscriptHint), 2u);
  EXPECT_EQ(count(screen, "Transcript Events"), 1u);
  EXPECT_TRUE(screen.ends_with(std::string(kTranscriptHint) + "\n")) << screen;
  EXPECT_EQ(host.transcript_render_cursor(), 4u);
  EXPECT_EQ(host.state().events.size(), 4u);
}

TEST(TranscriptMode, SwitchingOnAgainBackfillsOnlyWhatCameMeanwhile) {
  Host host;
  host.on_event("ev-1", 0);
  host.toggle_transcript_mode();
  host.on_event("ev-2", 10);
  host.toggle_transcript_mode();
  host.on_event("ev-3", 20);
  host.on_event("ev-4", 30);
  EXPECT_EQ(host.transcript_render_cursor(), 2u);
  host.toggle_transcript_mode();
  const std::string screen = host.screen();
  EXPECT_EQ(screen.find("ev-1"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ev-2"), std::string::npos) << screen;
  EXPECT_TRUE(in_order(positions(screen, {kEnabled, "Transcript Events", "ev-3", "ev-4", kTranscriptHint}))) << screen;
  EXPECT_EQ(count(screen, "SSE:"), 2u);
  EXPECT_EQ(host.transcript_render_cursor(), 4u);
  EXPECT_EQ(host.state().events.size(), 4u);  // every event is recorded in both views
}

TEST(TranscriptMode, AHostVerboseFromTheStartBackfillsEverythingOnTheFirstSwitch) {
  Host host(/*verbose=*/true);
  host.on_event("ev-1", 0);
  host.on_event("ev-2", 10);
  EXPECT_EQ(count(host.screen(), "Transcript Events"), 1u);
  EXPECT_EQ(count(host.screen(), kTranscriptHint), 0u);  // the view is not on yet
  EXPECT_EQ(host.transcript_render_cursor(), 0u);
  host.toggle_transcript_mode();
  const std::string screen = host.screen();
  EXPECT_EQ(host.clears(), 1);
  EXPECT_TRUE(in_order(positions(screen, {kEnabled, "Transcript Events", "ev-1", "ev-2", kTranscriptHint}))) << screen;
  EXPECT_EQ(host.hooks, (std::vector<std::string>{"stop_live"}));  // already verbose
}

TEST(TranscriptMode, ReturningToTheSummary) {
  struct Case {
    bool finalizing;
    std::vector<std::string> order;
    bool summary_hint;
  };
  const Case cases[] = {
      {false, {"<header and request>", kBackStreaming, "<summary panels>", kSummaryHint}, true},
      {true, {"<header and request>", "Returning to the summary view.", "<summary panels>"}, false},
  };
  for (const auto& c : cases) {
    Host host;
    host.print_summary_hint();  // printed once already: the return forces it again
    host.toggle_transcript_mode();
    host.on_event("ev-1", 0);
    host.state().finalizing_ui = c.finalizing;
    host.hooks.clear();
    host.toggle_transcript_mode();
    EXPECT_FALSE(host.transcript_mode_enabled());
    EXPECT_EQ(host.clears(), 2);
    const std::string screen = host.screen();
    EXPECT_TRUE(in_order(positions(screen, c.order))) << screen;
    EXPECT_EQ(screen.find("ev-1"), std::string::npos);
    EXPECT_EQ(screen.find(kEnabled), std::string::npos);
    EXPECT_EQ(screen.find(kBackStreaming) != std::string::npos, !c.finalizing) << screen;
    EXPECT_EQ(screen.find(kSummaryHint) != std::string::npos, c.summary_hint) << screen;
    EXPECT_EQ(host.hooks, (std::vector<std::string>{"quiet", "static_sections", "summary_panels"}));
    // While the summary is up the transcript hint stays quiet.
    host.print_transcript_hint();
    EXPECT_EQ(host.screen(), screen);
  }
}

TEST(TranscriptMode, SummaryHintOnceUnlessForcedAndNeverWithoutKeys) {
  Host plain;
  plain.print_summary_hint();
  plain.print_summary_hint();
  EXPECT_EQ(count(plain.screen(), kSummaryHint), 1u);
  EXPECT_TRUE(plain.summary_hint_printed_once());
  plain.print_summary_hint(/*force=*/true);
  EXPECT_EQ(count(plain.screen(), kSummaryHint), 2u);

  // A controller without a terminal: the hint would promise a key that
  // does nothing.
  Host keyless;
  keyless.transcript_controller = std::make_shared<TranscriptToggleController>(TranscriptToggleOptions{.enabled = false});
  keyless.print_summary_hint(/*force=*/true);
  EXPECT_FALSE(keyless.summary_hint_printed_once());
  keyless.print_summary_hint();
  EXPECT_TRUE(keyless.summary_hint_printed_once());
  keyless.toggle_transcript_mode();
  keyless.toggle_transcript_mode();
  EXPECT_EQ(keyless.console_->captured().find(kSummaryHint), std::string::npos);

  // Switching the transcript view on makes the hint due again.
  Host again;
  again.print_summary_hint();
  again.toggle_transcript_mode();
  EXPECT_FALSE(again.summary_hint_printed_once());
}

TEST(TranscriptMode, HeaderAndEnabledNoticeOncePerSwitch) {
  Host host;
  host.toggle_transcript_mode();
  host.ensure_transcript_header();
  host.print_transcript_enabled_message();
  std::string screen = host.screen();
  EXPECT_EQ(count(screen, "Transcript Events"), 1u);
  EXPECT_EQ(count(screen, kEnabled), 1u);
  host.toggle_transcript_mode();
  host.toggle_transcript_mode();
  screen = host.screen();
  EXPECT_EQ(count(screen, "Transcript Events"), 1u);
  EXPECT_EQ(count(screen, kEnabled), 1u);
}

// A stream whose every write fails.
struct BrokenBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(TranscriptMode, ConsoleFailuresInTheFramingAreSwallowed) {
  BrokenBuffer broken_buffer;
  std::ostream broken(&broken_buffer);
  broken.exceptions(std::ios::badbit);
  Host host;
  const auto working = host.console_;
  host.console_ = std::make_shared<console::Console>(console::ConsoleOptions{.width = 80, .out = &broken});
  ASSERT_THROW(host.console_->print("x"), std::exception);

  host.print_summary_hint();
  EXPECT_FALSE(host.summary_hint_printed_once());  // not marked: tried again later
  host.toggle_transcript_mode();                   // clear, notice, rule, hint all fail quietly
  EXPECT_TRUE(host.transcript_mode_enabled());

  host.console_ = working;
  host.print_transcript_enabled_message();  // failed before: due again
  host.ensure_transcript_header();          // tried once already: not again
  host.print_summary_hint();
  const std::string screen = working->captured();
  EXPECT_EQ(count(screen, kEnabled), 1u);
  EXPECT_EQ(count(screen, "Transcript Events"), 0u);
  EXPECT_EQ(count(screen, kSummaryHint), 1u);
}

}  // namespace
}  // namespace rovid_uve
