#include "rovid_uve/utils/rendering/renderer/debug.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "console/io.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/debug_internal.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "support/golden.hpp"
#include "support/scoped_tz.hpp"

namespace rovid_uve {
namespace {

using base::DateTime;
using base::Json;
namespace d = debug_detail;

const DateTime kBase = DateTime::utc(2024, 5, 1, 12, 0, 0);

TEST(DebugPanels, DisplayTimeIsLocalWithOffsetAndTruncatedMillis) {
  {
    zid_test::ScopedTimeZone tz("ICT-7");
    EXPECT_EQ(d::format_timestamp_for_display(DateTime::utc(2024, 5, 1, 12, 0, 0, 999999)), "19:00:00.999 +07:00");
  }
  {
    zid_test::ScopedTimeZone tz("NST+3:30");
    EXPECT_EQ(d::format_timestamp_for_display(DateTime::utc(2024, 5, 1, 12, 45, 0)), "09:15:00.000 -03:30");
  }
  zid_test::ScopedTimeZone tz("UTC0");
  EXPECT_EQ(d::format_timestamp_for_display(DateTime(2024, 5, 1, 14, 3, 7, 123000)), "14:03:07.123 +00:00");
  const DateTime plus2(2024, 5, 1, 14, 0, 0, 0, std::chrono::hours(2));
  EXPECT_EQ(d::format_timestamp_for_display(plus2), "12:00:00.000 +00:00");
}

TEST(DebugPanels, RelativeTimes) {
  zid_test::ScopedTimeZone tz("UTC0");
  const auto later = d::calculate_relative_time(kBase + std::chrono::milliseconds(1239), kBase);
  EXPECT_EQ(d::build_debug_title("status", "running", later.second, later.first),
            "SSE: status \u2014 running @ 12:00:01.239 +00:00 (+1.24s)");
  const auto earlier = d::calculate_relative_time(kBase - std::chrono::milliseconds(500), kBase);
  EXPECT_EQ(earlier.first, 0.0);
  // A naive baseline counts as UTC.
  const auto naive = d::calculate_relative_time(kBase + std::chrono::seconds(2), DateTime(2024, 5, 1, 12, 0, 0));
  EXPECT_EQ(naive.first, 2.0);
  const auto none = d::calculate_relative_time(std::nullopt, kBase);
  EXPECT_EQ(none.first, 0.0);
  EXPECT_EQ(d::build_debug_title("event", std::nullopt, "t", 0.0), "SSE: event @ t (+0.00s)");
  EXPECT_EQ(d::build_debug_title("event", "", "t", 0.0), "SSE: event @ t (+0.00s)");
}

TEST(DebugPanels, EventTimeSources) {
  const Json event = {{"timestamp", 0}, {"metadata", {{"timestamp", "2024-05-01T10:00:00Z"}}}};
  EXPECT_EQ(d::parse_event_timestamp(event)->isoformat(), "2024-05-01T10:00:00+00:00");
  EXPECT_EQ(d::parse_event_timestamp(Json{{"timestamp", "2024-05-01T10:00:00+02:00"}})->isoformat(),
            "2024-05-01T08:00:00+00:00");
  EXPECT_FALSE(d::parse_event_timestamp(Json{{"content", "x"}}));
  const DateTime naive(2024, 5, 1, 9, 0, 0);
  EXPECT_EQ(d::parse_event_timestamp(event, naive)->isoformat(), "2024-05-01T09:00:00+00:00");
  const DateTime plus2(2024, 5, 1, 9, 0, 0, 0, std::chrono::hours(2));
  EXPECT_EQ(d::parse_event_timestamp(event, plus2)->isoformat(), "2024-05-01T09:00:00+02:00");
}

TEST(DebugPanels, KindStatusAndBorder) {
  EXPECT_EQ(d::get_event_metadata(Json{{"status", ""}, {"metadata", {{"status", "failed"}}}}).second, "failed");
  EXPECT_EQ(d::get_event_metadata(Json{{"status", "ok"}, {"metadata", {{"status", "failed"}}}}).second, "ok");
  EXPECT_EQ(d::get_event_metadata(Json{{"event_type", "status"}}).first, "event");
  EXPECT_EQ(d::get_event_metadata(Json{{"metadata", {{"kind", ""}}}}).first, "event");
  struct Case {
    std::string kind, border;
  };
  for (const auto& c : {Case{"status", "#C3A46F"}, Case{"final_response", "#7FA089"}, Case{"content", "#7FA089"},
                        Case{"agent_step", "#004987"}, Case{"tool_call", "grey42"}, Case{"artifact", "grey42"},
                        Case{"event", "grey42"}, Case{"Status", "grey42"}}) {
    EXPECT_EQ(d::get_border_color(c.kind), c.border) << c.kind;
  }
}

TEST(DebugPanels, NestedJsonTextsDecode) {
  const Json event = {{"a", "{\"b\": \"[1, 2]\"}"},
                      {"spaced", "  {\"b\": \"[1, 2]\"}  "},
                      {"broken", " {\"b\": 1 "},
                      {"empty", "{}"},
                      {"number", "42"},
                      {"mixed", "{]"},
                      {"word", "caf\u00e9 \u65e5\u672c"}};
  const Json decoded = d::dejson_value(event);
  EXPECT_EQ(decoded["a"], (Json{{"b", {1, 2}}}));
  EXPECT_EQ(decoded["spaced"], (Json{{"b", {1, 2}}}));
  EXPECT_EQ(decoded["broken"], " {\"b\": 1 ");
  EXPECT_EQ(decoded["empty"], Json::object());
  EXPECT_EQ(decoded["number"], "42");
  EXPECT_EQ(decoded["mixed"], "{]");
  EXPECT_EQ(event["a"], "{\"b\": \"[1, 2]\"}");  // the input is untouched
  const std::string body = d::format_event_json(event);
  EXPECT_NE(body.find("\"word\": \"caf\u00e9 \u65e5\u672c\""), std::string::npos);
  EXPECT_NE(body.find("\"empty\": {}"), std::string::npos);
}

TEST(DebugPanels, JsonTextsNestedManyLevelsDecodeAtEveryLevel) {
  // Each level is a JSON text inside a string of the level above.
  std::string text = "[1]";
  for (int i = 0; i < 12; ++i) text = base::dumps(Json::array({text}));
  Json decoded = d::dejson_value(Json{{"deep", text}})["deep"];
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(decoded.is_array());
    decoded = Json(decoded[0]);
  }
  EXPECT_EQ(decoded, Json::array({1}));
}

TEST(DebugPanels, BadMetadataWritesDebugErrorToOutputOnly) {
  auto console = console::Console::capture(80);
  auto buffers = std::make_shared<console::StringIO>();
  render_debug_event(Json{{"metadata", "text"}}, *console, {.io = buffers});
  EXPECT_EQ(console->captured(), "");
  EXPECT_EQ(buffers->out_text(), "Debug error: 'str' object has no attribute 'get'\n");
  render_debug_event(Json{{"metadata", {{"kind", {{"a", 1}}}}}}, *console, {.io = buffers});
  EXPECT_EQ(console->captured(), "");
  EXPECT_NE(buffers->out_text().find("Debug error: unhashable type: 'dict'"), std::string::npos);
}

TEST(DebugPanels, EventWithoutTimeShowsCurrentTime) {
  zid_test::ScopedTimeZone tz("UTC0");
  auto console = console::Console::capture(80);
  render_debug_event(Json{{"content", "hi"}}, *console);
  const std::string out = console->captured();
  EXPECT_TRUE(std::regex_search(out, std::regex("SSE: event @ \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\+00:00 \\(\\+0\\.00s\\)")))
      << out;
  EXPECT_NE(out.find("\"content\": \"hi\""), std::string::npos);
}

TEST(DebugPanels, TitlesShowServerValuesAsTheyAre) {
  zid_test::ScopedTimeZone tz("UTC0");
  auto console = console::Console::capture(100);
  render_debug_event(Json{{"metadata", {{"kind", "[bold]x[/bold]"}, {"status", "[red]"}}}}, *console,
                     {.received_ts = kBase});
  EXPECT_NE(console->captured().find("SSE: [bold]x[/bold] \u2014 [red] @ 12:00:00.000 +00:00"), std::string::npos)
      << console->captured();
}

std::vector<Json> golden_events() {
  return {
      {{"content", "Hello"}, {"timestamp", "2024-05-01T11:59:58Z"}, {"metadata", {{"kind", "content"}}}},
      {{"status", "running"},
       {"metadata", {{"kind", "agent_step"}, {"step_id", "s1"}, {"tool_info", "{\"name\": \"search\"}"}}},
       {"received_at", "2024-05-01T12:00:00Z"}},
      {{"metadata", {{"kind", "status"}, {"status", "failed"}}}, {"received_at", "2024-05-01T12:00:01.239Z"}},
      {{"metadata", "broken"}, {"received_at", "2024-05-01T12:00:02Z"}},
      {{"content", "Bonjour \u00e0 tous"},
       {"metadata", {{"kind", "final_response"}}},
       {"received_at", "2024-05-01T11:59:59.5+00:00"}},
  };
}

TEST(DebugPanels, StreamGoldenWithFixedZone) {
  zid_test::ScopedTimeZone tz("ICT-7");
  for (const auto colors : {console::ColorSystem::none, console::ColorSystem::truecolor}) {
    auto console = console::Console::capture(80, colors);
    auto buffers = std::make_shared<console::StringIO>();
    int calls = 0;
    // The first event has no received time; the resolver fails on the fourth.
    render_debug_event_stream(golden_events(), *console, [&](const Json& event) -> std::optional<DateTime> {
      if (++calls == 4) throw base::ValueError("no [time] here");
      const auto it = event.find("received_at");
      return it == event.end() ? std::nullopt : coerce_received_at(*it);
    });
    EXPECT_EQ(calls, 5);
    zid_test::expect_golden(colors == console::ColorSystem::none ? "rendering/debug_stream_80_plain.txt"
                                                                  : "rendering/debug_stream_80_truecolor.txt",
                            console->captured());
  }
}

}  // namespace
}  // namespace rovid_uve
