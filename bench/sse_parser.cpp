// Throughput of the server-sent event reader over a 100 MB run stream held
// in memory: lines split from the buffer, UTF-8 checked, parsed, and every
// event handed out as an owned value (the path a hosted run takes).
//
//   build/bench/sse_parser --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "rovid_uve/utils/client_utils.hpp"

namespace {

// A run's stream: status events, token chunks, tool calls with larger JSON,
// a multi-line event now and then, keep-alive comments and CRLF line ends
// in part of it.
std::string make_stream(std::size_t target_bytes) {
  std::string out;
  out.reserve(target_bytes + 4096);
  std::uint64_t seq = 0;
  const std::string words[] = {"the", "agent", "checked", "ticket", "customer", "refund", "caf\xc3\xa9",
                               "status", "order", "\xe2\x82\xac" "42", "shipping", "updated"};
  while (out.size() < target_bytes) {
    const std::uint64_t n = seq++;
    const std::string ts = "2026-12-17T18:" + std::to_string(10 + n % 50) + ":" + std::to_string(10 + n % 49) +
                           "." + std::to_string(100 + n % 900) + "Z";
    switch (n % 8) {
      case 0:
        out += "event: status\nid: " + std::to_string(n) + "\n";
        out += R"(data: {"event_type": "status_update", "content": "Processing step )" + std::to_string(n % 40) +
               R"(", "metadata": {"agent_name": "support-bot", "run_id": "7f1c2a9e-4b1d-4c8e-9a55-0d3f6b2e8c11", "timestamp": ")" +
               ts + "\"}}\n\n";
        break;
      case 1:
      case 2:
      case 3: {
        std::string chunk;
        for (int w = 0; w < 6; ++w) chunk += words[(n + w * 3) % std::size(words)] + " ";
        out += R"(data: {"event_type": "agent_step", "kind": "content", "content": ")" + chunk +
               R"(", "is_final": false, "metadata": {"step": )" + std::to_string(n % 97) + "}}\r\n\r\n";
        break;
      }
      case 4:
        out += "event: tool\nid: " + std::to_string(n) + "\n";
        out += R"(data: {"event_type": "tool_call", "content": "Calling lookup_order", "metadata": {"tool_info": {"name": "lookup_order", "args": {"order_id": ")" +
               std::to_string(100000 + n) +
               R"(", "include_history": true, "fields": ["status", "items", "shipping", "payments"]}}, "timestamp": ")" +
               ts + "\"}}\n\n";
        break;
      case 5:
        out += ": keep-alive\n\n";
        out += R"(data: {"event_type": "tool_result", "content": "{\"status\": \"shipped\", \"items\": 3, \"carrier\": \"DHL\", \"eta\": \"2026-12-20\"}", "metadata": {"tool_info": {"name": "lookup_order"}}})"
               "\n\n";
        break;
      case 6:
        out += "data: {\"event_type\": \"agent_step\",\n";
        out += "data:  \"content\": \"multi-line payload " + std::to_string(n) + "\",\n";
        out += "data:  \"metadata\": {\"step\": " + std::to_string(n % 97) + "}}\n\n";
        break;
      default:
        out += "retry: 3000\nid: " + std::to_string(n) + "\n";
        out += R"(data: {"event_type": "usage", "content": "", "metadata": {"usage": {"input_tokens": )" +
               std::to_string(n % 5000) + R"(, "output_tokens": )" + std::to_string(n % 700) +
               R"(, "total_tokens": )" + std::to_string(n % 5700) + "}}}\n\n";
        break;
    }
  }
  return out;
}

const std::string& stream_100mb() {
  static const std::string data = make_stream(100u << 20);
  return data;
}

// The whole path: line splitting, UTF-8 check, parsing, owned events.
void BM_IterSseEvents(benchmark::State& state) {
  const std::string& body = stream_100mb();
  std::size_t events = 0;
  std::size_t data_bytes = 0;
  for (auto _ : state) {
    rovid_uve::BufferLineSource lines(body);
    for (const auto& event : rovid_uve::iter_sse_events(lines, 30.0, "bench")) {
      data_bytes += event.data.size();
      ++events;
    }
  }
  benchmark::DoNotOptimize(data_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IterSseEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parser alone on pre-split lines' views: no owned event copies.
void BM_SseParserViews(benchmark::State& state) {
  const std::string& body = stream_100mb();
  std::size_t events = 0;
  std::size_t data_bytes = 0;
  for (auto _ : state) {
    rovid_uve::BufferLineSource lines(body);
    rovid_uve::SseParser parser;
    while (auto line = lines.next_line()) {
      if (parser.feed(line->text).delivered) {
        data_bytes += parser.data().size();
        ++events;
      }
    }
    if (parser.finish()) ++events;
  }
  benchmark::DoNotOptimize(data_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SseParserViews)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
