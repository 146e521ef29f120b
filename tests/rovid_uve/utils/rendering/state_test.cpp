#include "rovid_uve/utils/rendering/state.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"

namespace rovid_uve {
namespace {

using base::DateTime;
using base::Json;

TEST(TranscriptBuffer, AppendsOnlyNonEmptyChunksAndJoinsOnRender) {
  TranscriptBuffer buffer;
  buffer.append("");
  buffer.append(std::nullopt);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_FALSE(buffer);
  buffer.extend({"a", "", std::nullopt, "b"});
  EXPECT_EQ(buffer.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(buffer.render(), "ab");
  buffer.clear();
  EXPECT_EQ(buffer.render(), "");
}

TEST(TranscriptBuffer, SequenceBehaviour) {
  TranscriptBuffer blank{{"   "}};
  EXPECT_TRUE(blank);
  EXPECT_EQ(blank.size(), 1u);
  EXPECT_FALSE(blank.has_visible_text());

  TranscriptBuffer buffer{{"ab", " ", "c"}};
  EXPECT_TRUE(buffer.has_visible_text());
  EXPECT_FALSE(buffer.contains("a"));
  EXPECT_TRUE(buffer.contains("ab"));
  EXPECT_EQ(buffer[0], "ab");
  EXPECT_EQ(buffer[-1], "c");
  EXPECT_THROW(buffer[3], base::IndexError);
  EXPECT_THROW(buffer[-4], base::IndexError);
  std::string joined;
  for (const auto& chunk : buffer) joined += chunk + "|";
  EXPECT_EQ(joined, "ab| |c|");
}

TEST(RendererState, NewStatesStartEmptyAndShareNothing) {
  RendererState a, b;
  EXPECT_EQ(a.final_text, "");
  EXPECT_FALSE(a.printed_final_output);
  EXPECT_FALSE(a.finalizing_ui);
  EXPECT_FALSE(a.streaming_started_at);
  EXPECT_FALSE(a.final_duration_seconds);
  EXPECT_FALSE(a.final_duration_text);
  EXPECT_FALSE(a.streaming_started_event_ts);
  EXPECT_EQ(a.events, Json::array());
  EXPECT_EQ(a.meta, Json::object());
  a.append_transcript_text("x");
  a.meta["k"] = 1;
  a.record_event({{"kind", "content"}});
  EXPECT_EQ(b.buffer.size(), 0u);
  EXPECT_EQ(b.meta, Json::object());
  EXPECT_EQ(b.events, Json::array());
  EXPECT_NE(a, b);
}

TEST(RendererState, StreamTimer) {
  RendererState state;
  state.start_stream_timer(std::nullopt);
  EXPECT_FALSE(state.streaming_started_at);
  EXPECT_EQ(state.stop_stream_timer(5.0), std::nullopt);
  EXPECT_FALSE(state.final_duration_seconds);
  state.start_stream_timer(10.0);
  state.start_stream_timer(20.0);
  EXPECT_EQ(state.streaming_started_at, 10.0);
  EXPECT_EQ(state.stop_stream_timer(std::nullopt), std::nullopt);
  EXPECT_EQ(state.stop_stream_timer(5.0), 0.0);
  EXPECT_EQ(state.final_duration_seconds, 0.0);
  state.final_duration_text = "kept";
  EXPECT_EQ(state.stop_stream_timer(12.5), 2.5);
  EXPECT_EQ(state.final_duration_seconds, 2.5);
  EXPECT_EQ(state.final_duration_text, "kept");
}

TEST(RendererState, MarkFinalDuration) {
  RendererState state;
  state.final_duration_seconds = 1.0;
  state.mark_final_duration(std::nullopt, "1.00s");
  EXPECT_EQ(state.final_duration_seconds, 1.0);
  EXPECT_EQ(state.final_duration_text, "1.00s");
  state.mark_final_duration(3.5);
  EXPECT_EQ(state.final_duration_seconds, 3.5);
  EXPECT_FALSE(state.final_duration_text);
}

TEST(RendererState, RecordEventCopiesAndStampsReceivedTime) {
  RendererState state;
  Json live = {{"kind", "content"}, {"metadata", {{"step_id", "s1"}}}, {"received_at", "old"}};
  state.record_event(live, DateTime::utc(2024, 5, 1, 10, 0, 0));
  live["metadata"]["step_id"] = "changed";
  state.record_event(live);
  state.record_event({{"kind", "x"}}, DateTime::utc(2024, 5, 1, 10, 0, 0, 123456));
  state.record_event({{"kind", "y"}}, DateTime(2024, 5, 1, 12, 0, 0, 0, std::chrono::hours(2)));
  ASSERT_EQ(state.events.size(), 4u);
  EXPECT_EQ(state.events[0]["metadata"]["step_id"], "s1");
  EXPECT_EQ(state.events[0]["received_at"], "2024-05-01T10:00:00+00:00");
  EXPECT_EQ(state.events[1]["received_at"], "old");
  EXPECT_EQ(state.events[2]["received_at"], "2024-05-01T10:00:00.123456+00:00");
  EXPECT_EQ(state.events[3]["received_at"], "2024-05-01T12:00:00+02:00");
  // Stored members keep their order, received_at in its original place.
  EXPECT_EQ(state.events[0].begin().key(), "kind");
}

TEST(CoerceReceivedAt, Cases) {
  struct Case {
    Json value;
    std::optional<std::string> iso;
  };
  const Case cases[] = {
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00", "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00+02:00"},
      {"2024-05-01", "2024-05-01T00:00:00+00:00"},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {1714557600, std::nullopt},
      {1714557600.5, std::nullopt},
      {nullptr, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = coerce_received_at(c.value);
    ASSERT_EQ(result.has_value(), c.iso.has_value()) << c.value.dump();
    if (result) {
      EXPECT_EQ(result->isoformat(), *c.iso) << c.value.dump();
    }
  }
  const DateTime naive(2024, 5, 1, 10, 0, 0);
  EXPECT_EQ(coerce_received_at(std::optional<DateTime>(naive))->isoformat(), "2024-05-01T10:00:00+00:00");
  const DateTime plus2(2024, 5, 1, 10, 0, 0, 0, std::chrono::hours(2));
  EXPECT_EQ(coerce_received_at(std::optional<DateTime>(plus2))->isoformat(), "2024-05-01T10:00:00+02:00");
  EXPECT_FALSE(coerce_received_at(std::optional<DateTime>()));
}

TEST(TruncateDisplay, Cases) {
  const std::string s160(160, 'a');
  const std::string s161 = s160 + "b";
  EXPECT_EQ(truncate_display(s160), s160);
  const std::string cut = truncate_display(s161);
  EXPECT_EQ(cut, std::string(159, 'a') + "\u2026");
  EXPECT_EQ(truncate_display("  hello \n"), "hello");
  EXPECT_EQ(truncate_display("hello", 1), "\u2026");
  EXPECT_EQ(truncate_display(std::nullopt), "");
  EXPECT_EQ(truncate_display(""), "");
  // Code points, not bytes.
  EXPECT_EQ(truncate_display("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
  EXPECT_EQ(truncate_display("\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
}

TEST(AccumulateFinalText, PrefersFinalTextOverBuffer) {
  RendererState state;
  state.final_text = "  \n";
  state.buffer.extend({"  partial", " answer  "});
  EXPECT_EQ(accumulate_final_text(state), "partial answer");
  state.final_text = " done ";
  EXPECT_EQ(accumulate_final_text(state), "done");
}

TEST(RendererStateSnapshot, SixKeysInOrderAndIndependentEvents) {
  RendererState state;
  state.final_text = "F";
  state.buffer.extend({"a", "b"});
  state.record_event({{"kind", "content"}});
  state.meta["agent_name"] = "bot";
  state.mark_final_duration(2.0, "2.00s");
  Json snapshot = state.to_snapshot();
  std::vector<std::string> keys;
  for (const auto& item : snapshot.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"final_text", "buffer_text", "events", "meta",
                                            "final_duration_seconds", "final_duration_text"}));
  EXPECT_EQ(snapshot["buffer_text"], "ab");
  EXPECT_EQ(snapshot["final_duration_seconds"], 2.0);
  snapshot["events"].push_back(Json::object());
  EXPECT_EQ(state.events.size(), 1u);
  EXPECT_EQ(prepare_transcript_snapshot(RendererState{})["final_duration_text"], nullptr);
}

}  // namespace
}  // namespace rovid_uve
