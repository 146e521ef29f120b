// The event-stream reader over arbitrary bodies: the line splitter, the
// stateful parser, the step functions and the synchronous and asynchronous
// streams.
//
// Promises checked:
//   - the stateful parser, the step functions and both streams give the
//     same events, and stop at the same line (nothing is read after the
//     end marker);
//   - an event's name and id are present only when non-empty and carry no
//     surrounding white space; no line terminator survives in a value
//     except the "\n" joining data lines;
//   - a body read as raw bytes, by either stream, gives the same events
//     when it is valid UTF-8, else UnicodeDecodeError and nothing else
//     (unless the bad bytes come after the end marker).
#include <optional>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "base/pytext.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/utils/client_utils/line_source.hpp"
#include "rovid_uve/utils/client_utils/detail/sse_parser_internal.hpp"
#include "rovid_uve/utils/client_utils/sse_parser.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/client_utils/streaming_errors.hpp"

namespace {

using rovid_uve::BufferLineSource;
using rovid_uve::ServerSentEvent;
using rovid_uve::SourceLine;

struct Outcome {
  std::vector<ServerSentEvent> events;
  std::size_t remaining = 0;  // bytes of the body never read
};

// The reference: the pure step functions, one line at a time.
Outcome by_steps(std::string_view body) {
  Outcome out;
  BufferLineSource lines(body, SourceLine::Kind::Text);
  std::vector<std::string> buf;
  std::optional<std::string> type, id;
  bool finished = false;
  while (auto line = lines.next_line()) {
    auto step = rovid_uve::_parse_sse_line(line->text, std::move(buf), std::move(type), std::move(id));
    buf = std::move(step.buf);
    type = std::move(step.event_type);
    id = std::move(step.event_id);
    if (step.event) out.events.push_back(std::move(*step.event));
    if (step.finished) {
      finished = true;
      break;
    }
  }
  if (!finished) {
    if (auto rest = rovid_uve::_flush_remaining_buffer(buf, type, id)) out.events.push_back(std::move(*rest));
  }
  out.remaining = lines.remaining();
  return out;
}

Outcome by_parser(std::string_view body) {
  Outcome out;
  BufferLineSource lines(body, SourceLine::Kind::Text);
  rovid_uve::SseParser parser;
  bool finished = false;
  while (auto line = lines.next_line()) {
    const auto step = parser.feed(line->text);
    if (step.delivered) out.events.push_back(parser.event());
    if (step.finished) {
      finished = true;
      break;
    }
  }
  if (!finished && parser.finish()) out.events.push_back(parser.event());
  out.remaining = lines.remaining();
  return out;
}

Outcome by_stream(std::string_view body, SourceLine::Kind kind) {
  Outcome out;
  BufferLineSource lines(body, kind);
  for (const auto& event : rovid_uve::iter_sse_events(lines, 5)) out.events.push_back(event);
  out.remaining = lines.remaining();
  return out;
}

Outcome by_async_stream(std::string_view body, SourceLine::Kind kind) {
  Outcome out;
  BufferLineSource lines(body, kind);
  {
    auto stream = rovid_uve::aiter_sse_events(lines, 5);
    while (auto event = stream->next()) out.events.push_back(std::move(*event));
  }
  out.remaining = lines.remaining();
  return out;
}

bool same(const Outcome& a, const Outcome& b) { return a.events == b.events && a.remaining == b.remaining; }

std::string describe(const Outcome& o) {
  std::string text = std::to_string(o.events.size()) + " events, " + std::to_string(o.remaining) + " bytes unread:";
  for (const auto& e : o.events) text += " " + e.to_json().dump();
  return text;
}

void check_event(const ServerSentEvent& e) {
  using base::pytext::strip_view;
  FUZZ_CHECK(!e.event.empty() && strip_view(e.event) == e.event, e.event);
  if (e.id) FUZZ_CHECK(!e.id->empty() && strip_view(*e.id) == *e.id, *e.id);
  const std::string id = e.id.value_or("");
  for (const std::string* text : {&e.event, &id, &e.data}) {
    FUZZ_CHECK(text->find('\r') == std::string::npos, *text);
  }
  FUZZ_CHECK(e.event.find('\n') == std::string::npos && id.find('\n') == std::string::npos, e.event);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::logging::get_logger(rovid_uve::kClientUtilsLogger).set_disabled(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);

  const Outcome reference = by_steps(body);
  for (const auto& event : reference.events) check_event(event);

  const Outcome parsed = by_parser(body);
  FUZZ_CHECK(same(parsed, reference), describe(parsed) + " | steps: " + describe(reference));

  const Outcome text = by_stream(body, SourceLine::Kind::Text);
  FUZZ_CHECK(same(text, reference), describe(text) + " | steps: " + describe(reference));

  const Outcome async = by_async_stream(body, SourceLine::Kind::Text);
  FUZZ_CHECK(same(async, reference), describe(async) + " | steps: " + describe(reference));

  // Raw bytes are checked as UTF-8 line by line as they are read, by both
  // forms alike.
  bool valid_utf8 = true;
  try {
    base::pytext::check_utf8(body);
  } catch (const base::UnicodeDecodeError&) {
    valid_utf8 = false;
  }
  for (const bool asynchronous : {false, true}) {
    std::optional<Outcome> bytes;
    bool refused = false;
    try {
      bytes = asynchronous ? by_async_stream(body, SourceLine::Kind::Bytes) : by_stream(body, SourceLine::Kind::Bytes);
    } catch (const base::UnicodeDecodeError&) {
      refused = true;
    } catch (const std::exception& e) {
      fuzz::fail("a byte stream raised something other than UnicodeDecodeError", e.what());
    }
    if (valid_utf8) {
      FUZZ_CHECK(!refused && same(*bytes, reference), "valid UTF-8 read as bytes differs");
    } else if (!refused) {
      // Only the lines actually read are checked: invalid bytes after the
      // end marker are never looked at.
      FUZZ_CHECK(same(*bytes, reference) && reference.remaining > 0, "invalid UTF-8 was read without an error");
    }
  }
  return 0;
}
