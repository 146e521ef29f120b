// Argument preview lines, the text of one row, and the view's header and
// panels.
#include <gtest/gtest.h>

#include "console/group.hpp"
#include "console/markdown.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using namespace transcript_detail;

const std::string kAgent(ICON_AGENT);
const std::string kBranch = "\u251c\u2500 ";
const std::string kLast = "\u2514\u2500 ";

TranscriptRow row(std::string prefix, std::string title, std::optional<std::string> args = std::nullopt) {
  return TranscriptRow{std::move(prefix), StepPresentation{.step_id = "s", .title = std::move(title), .args_text = args}};
}

TEST(ArgumentLines, Cases) {
  using Lines = std::vector<std::string>;
  struct Case {
    TranscriptRow row;
    Lines lines;
  } cases[] = {
      {row(kBranch, "t"), {}},
      {row(kBranch, "t", ""), {}},
      {row(kBranch, "t", "{}"), {}},
      {row(kBranch, "t", "{ }"), {"{ }"}},
      {row(kBranch, "t", "[]"), {"[]"}},
      {row(kBranch, "t", "{\"b\":[1,{\"c\":2}],\"a\":\"\u00e9\U0001F600\"}"), {"b: [1, {\"c\": 2}]", "a: \"\u00e9\U0001F600\""}},
      {row(kBranch, "t", "{\"q\":\"abc\u2026"), {"{\"q\":\"abc\u2026"}},
      {row(kBranch, "t", "\"text\""), {"\"text\""}},
      {row(kBranch, "t", "42"), {"42"}},
      {row(kBranch, kAgent + " Helper", "{\"query\":\"line one\\nline two\"}"), {"line one\nline two"}},
      {row(kBranch, kAgent + " Helper", "{\"query\":\"q\",\"n\":1}"), {"query: \"q\"", "n: 1"}},
      {row(kBranch, "\U0001F527 Search", "{\"query\":\"q\"}"), {"query: \"q\""}},
      {row(kBranch, "  " + kAgent + " Helper", "{\"query\":\"q\"}"), {"query: \"q\""}},
      {row(kBranch, " \U0001F4AD Thinking\u2026", "{\"a\":1}"), {}},
      {row("", "t", "{\"a\":1}"), {}},
      {row("  ", "t", "{\"a\":1}"), {}},
      {row(kBranch, "t", " {\"reason\":\"deterministic_timeline\"} "), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_extract_args_lines(c.row), c.lines) << c.row.presentation.title << " " << c.row.presentation.args_text.value_or("-");
  }
  EXPECT_EQ(_parse_args_payload("  [1]"), Json::array({1}));
  EXPECT_EQ(_parse_args_payload("{bad"), std::nullopt);
}

TEST(RowText, Cases) {
  auto make = [](std::string prefix, std::string title, std::optional<std::int64_t> duration,
                 std::optional<std::string> glyph, std::optional<std::string> args = std::nullopt) {
    TranscriptRow r = row(std::move(prefix), std::move(title), std::move(args));
    r.presentation.duration_ms = duration;
    r.presentation.glyph = std::move(glyph);
    return r;
  };
  EXPECT_EQ(_format_row_text(make("", kAgent + " Research Agent (r-7)", 12345, "\u2713")),
            kAgent + " Research Agent (r-7) [12.35s] \u2713");
  EXPECT_EQ(_format_row_text(make(kLast, "\U0001F527 Web search \u2014", 1234, "\u2713", "{\"limit\":5,\"page\":2}")),
            kLast + "\U0001F527 Web search \u2014 [1.23s] \u2713\n" + kLast + "     limit: 5\n" + kLast + "     page: 2");
  EXPECT_EQ(_format_row_text(make(kBranch, "\U0001F527 Lookup", std::nullopt, std::nullopt, "{\"id\":7}")),
            kBranch + "\U0001F527 Lookup \u2014\n" + kBranch + "     id: 7");
  TranscriptRow failed = make(kBranch, "\U0001F527 Fetch page \u2014", 250, "\u2717");
  failed.presentation.failure_reason = "Timeout after 30s";
  EXPECT_EQ(_format_row_text(failed), kBranch + "\U0001F527 Fetch page [250ms] \u2717 Timeout after 30s");
  TranscriptRow retrying = make(kBranch, "\U0001F527 Fetch page \u2014", 250, std::nullopt);
  retrying.presentation.status_text = "retrying";
  EXPECT_EQ(_format_row_text(retrying), kBranch + "\U0001F527 Fetch page retrying");
  EXPECT_EQ(_format_row_text(make(kBranch, "\U0001F4AD Planning \u2014 compare the two sources", 800, "\u2713")),
            kBranch + "\U0001F4AD Planning \u2014 compare the two sources [800ms] \u2713");
  EXPECT_EQ(_format_row_text(make(kBranch, "\u2014 x", std::nullopt, std::nullopt)), "\u251c\u2500 \u2014 x");
  EXPECT_EQ(_format_row_text(make(kBranch, "  Lead  ", std::nullopt, std::nullopt)), kBranch + "  Lead");
  EXPECT_EQ(_format_row_text(make("     ", "What is new \u2014 in release 2?", std::nullopt, std::nullopt)),
            "     What is new \u2014 in release 2?");
  EXPECT_EQ(_format_row_text(make("  ", "Search", 1500, "\u2713")), "  Search [1.50s] \u2713");
  const std::string detail81(81, 'd');
  EXPECT_EQ(_format_row_text(make("", "A \u2014 " + detail81, std::nullopt, std::nullopt)),
            "A \u2014 " + std::string(79, 'd') + "\u2026");
  EXPECT_EQ(_truncate_summary(std::string(80, 'd')), std::string(80, 'd'));
  EXPECT_EQ(_split_label("A \u2014 B \u2014 C").detail, "B \u2014 C");
}

TEST(RowText, DurationBadges) {
  struct Case {
    Json value;
    std::optional<std::string> badge;
  } cases[] = {{0, "[<1ms]"},       {-5, "[<1ms]"},      {0.4, "[<1ms]"},     {999, "[999ms]"},
               {999.9, "[999ms]"},  {1000, "[1.00s]"},   {1005, "[1.00s]"},   {1015, "[1.01s]"},
               {3600000, "[3600.00s]"}, {" +12 ", "[12ms]"}, {"1.5", std::nullopt}, {"abc", std::nullopt},
               {nullptr, std::nullopt}, {Json::object(), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(_format_duration_badge(c.value), c.badge) << c.value.dump();
}

TEST(TranscriptViewParts, HeaderQueryAndSteps) {
  TranscriptSnapshot snapshot;
  EXPECT_TRUE(build_transcript_view(snapshot).header.empty());
  snapshot.agent_label = "Research Agent";
  snapshot.model_label = "";
  snapshot.duration_text = "12.3s";
  snapshot.run_id = "run-42";
  auto header = _compose_header_text(snapshot);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->plain(), "Research Agent \u00b7 12.3s \u00b7 run-42");
  EXPECT_EQ(header->style(), console::Style::parse("bold"));
  const TranscriptView light = build_transcript_view(snapshot, "Dark");
  EXPECT_EQ(dynamic_cast<const console::Text&>(*light.header[0]).style(), console::Style::parse("bold black"));
  ASSERT_EQ(light.body.size(), 1u);

  const ZIDPanel query = _build_query_panel("  find *this*  ");
  EXPECT_EQ(query.options().title->plain(), "User Request");
  EXPECT_EQ(query.options().border_style, console::Style::parse("#d97706"));
  EXPECT_EQ(dynamic_cast<const console::Markdown&>(query.content()).markup(), "**Query:** find *this*");

  ZIDPanel empty = _build_steps_panel({});
  const auto& placeholder = dynamic_cast<const console::Text&>(empty.content());
  EXPECT_EQ(placeholder.plain(), "No steps yet");
  EXPECT_EQ(no_steps_text().plain(), "No steps yet");
  const console::Text notice("n", "dim");
  EXPECT_EQ(dynamic_cast<const console::Group&>(_build_steps_panel({}, notice, notice).content()).items().size(), 3u);
  EXPECT_EQ(dynamic_cast<const console::Group&>(_build_steps_panel({}, std::nullopt, notice).content()).items().size(),
            2u);
  const ZIDPanel steps = _build_steps_panel({row("", "a"), row(kBranch, "b")}, std::nullopt, std::nullopt, "light");
  const auto& body = dynamic_cast<const console::Text&>(steps.content());
  EXPECT_EQ(body.plain(), "a\n" + kBranch + "b");
  EXPECT_EQ(body.style(), console::Style::parse("default"));
  EXPECT_EQ(steps.options().title->plain(), "Steps");
  EXPECT_EQ(steps.options().border_style, console::Style::parse("blue"));
}

}  // namespace
}  // namespace rovid_uve
