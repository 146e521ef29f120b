// The event grammar, run three ways over one table: the synchronous stream,
// the asynchronous stream and the step functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/utils/client_utils.hpp"
#include "rovid_uve/utils/client_utils/line_sources.hpp"
#include "rovid_uve/utils/client_utils/detail/sse_parser_internal.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

using zid_test::CountingLineSource;
using zid_test::Item;

ServerSentEvent ev(std::string data, std::string name = "message", std::optional<std::string> id = std::nullopt) {
  return ServerSentEvent{std::move(name), std::move(id), std::move(data)};
}

struct GrammarCase {
  const char* name;
  std::vector<Item> lines;
  std::vector<ServerSentEvent> events;
  std::size_t reads;  // next_line() calls, the end report included
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const GrammarCase& c, std::ostream* out) { *out << c.name; }

const std::vector<GrammarCase>& grammar_cases() {
  static const std::vector<GrammarCase> cases = {
      {"two_events_then_done",
       {"event: status", "id: 42", "data: first", "data:second", "", ": keep-alive", "data: last", "data: [DONE]",
        "data: never"},
       {ev("first\nsecond", "status", "42"), ev("last")},
       8},
      {"name_waits_for_data",
       {"event: ping", "", "data: x", "", "data: y", "   "},
       {ev("x", "ping"), ev("y")},
       7},
      {"whitespace_ignored_fields_end_of_lines",
       {"retry: 10", "id: 7", "data:   indented  ", "data:"},
       {ev("indented  \n", "message", "7")},
       5},
      {"empty_source", {}, {}, 1},
      {"multi_line_data", {"data: a", "data: b", ""}, {ev("a\nb")}, 4},
      {"end_without_blank_line", {"data: a"}, {ev("a")}, 2},
      {"done_after_data_stops_reading", {"data: a", "data: [DONE]", "data: c"}, {ev("a")}, 2},
      {"done_alone", {"data: [DONE]", "data: c", ""}, {}, 1},
      {"done_with_blanks_and_tabs", {"data: \t[DONE] \t", "data: c"}, {}, 1},
      {"done_right_after_colon", {"data:[DONE]", "data: c"}, {}, 1},
      {"done_other_case_or_suffix_is_data", {"data: [done]", "data: [DONE]x", ""}, {ev("[done]\n[DONE]x")}, 4},
      {"done_inside_block", {"id: 3", "data: a", "data: b", "data: [DONE]", ""}, {ev("a\nb", "message", "3")}, 4},
      {"trailing_carriage_returns", {"data: a\r\r", "\r\r", "data: b\r"}, {ev("a"), ev("b")}, 4},
      {"whitespace_line_ends_event", {"data: a", " \t ", "data: b", "\t"}, {ev("a"), ev("b")}, 5},
      {"comments_change_nothing", {"data: a", ":", ": x", "data: b", ""}, {ev("a\nb")}, 6},
      {"ignored_lines", {" data: x", "Data: a", "data", "retry: 10", "", "data: z", ""}, {ev("z")}, 8},
      {"field_without_colon_is_not_empty_value", {"data: a", "data", "event", "id", ""}, {ev("a")}, 6},
      {"empty_event_clears_name", {"event: a", "event:", "data: x", ""}, {ev("x")}, 5},
      {"last_field_line_wins",
       {"event: a", "event: b", "id: 1", "id: 2", "data: x", ""},
       {ev("x", "b", "2")},
       7},
      {"id_applies_to_one_event", {"id: 1", "data: a", "", "data: b", ""}, {ev("a", "message", "1"), ev("b")}, 6},
      {"empty_data_values", {"data:   ", "", "data:", ""}, {ev(""), ev("")}, 5},
      {"data_keeps_trailing_blanks", {"data:  x  ", ""}, {ev("x  ")}, 3},
      {"trimmed_field_values", {"event:  run  ", "id: \t9 ", "data: x"}, {ev("x", "run", "9")}, 4},
      {"null_items_skipped", {"data: a", nullptr, "data: b", nullptr, ""}, {ev("a\nb")}, 6},
      {"unicode_whitespace",
       {"event:\u00a0ping\u3000", "data:\u00a0\u2003x\u2009", "\u3000\u00a0", "data:\u200bx", ""},
       {ev("x\u2009", "ping"), ev("\u200bx")},
       6},
      {"text_and_bytes_items_alike",
       {Item("data: a", SourceLine::Kind::Text), Item("data: \u00e9", SourceLine::Kind::Bytes), ""},
       {ev("a\n\u00e9")},
       4},
  };
  return cases;
}

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, SynchronousStream) {
  const auto& c = GetParam();
  CountingLineSource source(c.lines);
  auto stream = iter_sse_events(source);
  EXPECT_EQ(source.reads(), 0u) << "nothing is read before the first event is asked for";
  std::vector<ServerSentEvent> got;
  for (const auto& event : stream) got.push_back(event);
  EXPECT_EQ(got, c.events);
  EXPECT_EQ(source.reads(), c.reads);
  EXPECT_FALSE(stream.next().has_value());
  EXPECT_EQ(source.reads(), c.reads) << "a finished stream reads nothing more";
}

TEST_P(Grammar, AsynchronousStream) {
  const auto& c = GetParam();
  CountingLineSource source(c.lines);
  auto stream = aiter_sse_events(source);
  EXPECT_EQ(source.reads(), 0u);
  std::vector<ServerSentEvent> got;
  while (auto event = stream->anext().get()) got.push_back(*event);
  EXPECT_EQ(got, c.events);
  EXPECT_EQ(source.reads(), c.reads);
}

TEST_P(Grammar, StepFunctions) {
  const auto& c = GetParam();
  std::vector<std::string> buf;
  std::optional<std::string> name, id;
  std::vector<ServerSentEvent> got;
  bool finished = false;
  for (const auto& item : c.lines) {
    if (!item.line) continue;
    SseStep step = _process_sse_line(*item.line, std::move(buf), std::move(name), std::move(id));
    buf = std::move(step.buf);
    name = std::move(step.event_type);
    id = std::move(step.event_id);
    if (step.event) got.push_back(*step.event);
    if ((finished = step.finished)) break;
  }
  if (!finished) {
    if (auto last = _flush_remaining_buffer(buf, name, id)) got.push_back(*last);
  }
  EXPECT_EQ(got, c.events);
}

INSTANTIATE_TEST_SUITE_P(Sse, Grammar, ::testing::ValuesIn(grammar_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SseLineEnds, BodySplitAtLfCrlfAndCr) {
  const std::string body = "data: a\r\ndata: b\r\n\r\nid: 5\rdata: c\r\rdata: d\n\ndata: e";
  BufferLineSource source(body);
  std::vector<ServerSentEvent> got;
  for (const auto& event : iter_sse_events(source)) got.push_back(event);
  EXPECT_EQ(got, (std::vector<ServerSentEvent>{ev("a\nb"), ev("c", "message", "5"), ev("d"), ev("e")}));
}

TEST(SseLineEnds, BufferSourceSplitsLikeTheHttpLayer) {
  struct Case {
    std::string body;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"\r\r\n\n", {"", "", ""}},
      {std::string(5000, 'x') + "\r" + std::string(9000, 'y'), {std::string(5000, 'x'), std::string(9000, 'y')}},
  };
  for (const auto& c : cases) {
    BufferLineSource source(c.body);
    std::vector<std::string> got;
    while (auto line = source.next_line()) got.emplace_back(line->text);
    EXPECT_EQ(got, c.lines) << c.body.substr(0, 20);
  }
}

// A plain byte-by-byte splitter to check the scanning one against.
std::vector<std::string> naive_lines(const std::string& body) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') {
      out.push_back(line);
      line.clear();
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      line += body[i];
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

TEST(SseLineEnds, ScanningSplitterAgreesWithByteByByte) {
  // Bodies up to 100 bytes, with dense and with sparse line ends, so that
  // lines fall on both sides of the scanner's 16-byte steps.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::uint32_t terminator_odds = round % 2 ? 3 : 25;
    const std::size_t size = next() % 100;
    std::string body;
    for (std::size_t i = 0; i < size; ++i) {
      if (next() % terminator_odds == 0) {
        body += next() % 2 ? '\r' : '\n';
      } else {
        body += static_cast<char>('a' + next() % 26);
      }
    }
    BufferLineSource source(body);
    std::vector<std::string> got;
    while (auto line = source.next_line()) got.emplace_back(line->text);
    ASSERT_EQ(got, naive_lines(body)) << ::testing::PrintToString(body);
  }
}

TEST(SseEvent, MappingShapeAndKeyOrder) {
  EXPECT_EQ(base::dumps(ev("x", "status", "4").to_json()), R"({"event": "status", "id": "4", "data": "x"})");
  EXPECT_EQ(base::dumps(ev("").to_json()), R"({"event": "message", "id": null, "data": ""})");
}

TEST(SseStepFunctions, HandlersReturnTheNewState) {
  // Appending extends the given buffer; delivery hands back a new empty one.
  SseStep step = _handle_data_line("data:  x", {"a"}, "n", "1");
  EXPECT_EQ(step.buf, (std::vector<std::string>{"a", "x"}));
  EXPECT_EQ(step.event_type, "n");
  EXPECT_EQ(step.event_id, "1");
  EXPECT_FALSE(step.event);
  EXPECT_FALSE(step.finished);

  step = _handle_blank_line({}, "n", "1");  // no data: nothing delivered, name and id kept
  EXPECT_EQ(step.event_type, "n");
  EXPECT_EQ(step.event_id, "1");
  EXPECT_FALSE(step.event);

  step = _handle_data_line("data: [DONE]", {}, "n", "1");
  EXPECT_TRUE(step.finished);
  EXPECT_FALSE(step.event);
  EXPECT_EQ(step.event_type, "n");

  step = _handle_blank_line({"a", "b"}, std::nullopt, "1");
  EXPECT_TRUE(step.buf.empty());
  EXPECT_FALSE(step.event_type);
  EXPECT_FALSE(step.event_id);
  EXPECT_EQ(step.event, ev("a\nb", "message", "1"));

  EXPECT_EQ(_handle_field_line("event:  a b ", "event", std::nullopt), "a b");
  EXPECT_EQ(_handle_field_line("id:", "id", "7"), std::nullopt);
  EXPECT_EQ(_handle_field_line("retry: 5", "retry", "7"), "7");
}

// Both forms refuse a raw-bytes line that is not valid UTF-8 the same way:
// the events before it are delivered, then UnicodeDecodeError (logged as an
// unexpected streaming failure) ends the stream. A text line is taken as it
// is by both.
TEST(SseUtf8, InvalidBytesLineFailsBothFormsAlike) {
  const std::string kMessage =
      "'utf-8' codec can't decode byte 0xff in position 6: invalid start byte";
  const std::vector<std::string> kLog = {"Unexpected error during streaming: " + kMessage,
                                         "Error type: UnicodeDecodeError"};
  const std::vector<zid_test::Item> lines = {"data: a", "", "data: \xff", "", "data: b", ""};
  {
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    CountingLineSource source(lines);
    auto stream = iter_sse_events(source);
    EXPECT_EQ(stream.next(), ev("a"));
    EXPECT_THAT([&] { stream.next(); },
                ThrowsMessage<base::UnicodeDecodeError>(
                    StrEq(kMessage))) << "the synchronous form took the invalid line";
    EXPECT_FALSE(stream.next()) << "a failed stream is finished";
    EXPECT_EQ(source.reads(), 3u);
    EXPECT_EQ(capture.messages(), kLog);
  }
  {
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    CountingLineSource source(lines);
    auto stream = aiter_sse_events(source);
    EXPECT_EQ(stream->next(), ev("a"));
    EXPECT_THAT([&] { stream->next(); },
                ThrowsMessage<base::UnicodeDecodeError>(
                    StrEq(kMessage))) << "the asynchronous form took the invalid line";
    EXPECT_FALSE(stream->next()) << "a failed stream is finished";
    EXPECT_EQ(source.reads(), 3u);
    EXPECT_EQ(capture.messages(), kLog);
  }
  // Lines that come as text are taken as they are by either form.
  const std::vector<zid_test::Item> text = {zid_test::Item("data: \xff", SourceLine::Kind::Text), ""};
  CountingLineSource sync_source(text);
  EXPECT_EQ(iter_sse_events(sync_source).next(), ev("\xff"));
  CountingLineSource async_source(text);
  EXPECT_EQ(aiter_sse_events(async_source)->next(), ev("\xff"));
}

}  // namespace
}  // namespace rovid_uve
