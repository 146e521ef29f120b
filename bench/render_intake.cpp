// The live renderer's event intake on the stream's thread: 10,000 events of
// a run (a root agent; tool calls started and finished with server times,
// each followed by `text_per_call` events of answer text; the final answer)
// handed to a renderer whose live region is attached to a terminal (output
// thrown away) and refreshes at its default rate, four times a second.
// With live=0 the same run has no live region: the intake's own cost.
// text_per_call=1 is a tool-heavy run, 10 a run that mostly streams text.
//
//   build/bench/render_intake
//
// Counters: events/s on the stream's thread; longest_event_us, the longest
// single on_event call (an event held up by a frame being built shows
// here); and draw_share, the part of
// the process's CPU time that went to drawing (the CPU time of every other
// thread, the refresh thread, plus the last frame drawn when the region
// stops, over all the CPU time of the run).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "console/io.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace {

using base::Json;

constexpr std::size_t kEvents = 10000;

// Throws away what it is given.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

Json step(const std::string& id, const std::string& status, double time, Json tool_info) {
  return Json{{"task_id", "task-1"},
              {"context_id", "ctx-1"},
              {"metadata",
               {{"kind", "agent_step"}, {"step_id", id}, {"agent_name", "crawler"}, {"status", status},
                {"time", time}, {"tool_info", std::move(tool_info)}}}};
}

// `text_per_call` content events (answer text) follow every tool call.
std::vector<Json> make_run(int text_per_call) {
  std::vector<Json> events;
  events.reserve(kEvents);
  events.push_back(Json{{"kind", "status"}, {"status", "streaming_started"}});
  events.push_back(step("root", "running", 0.0, {{"name", "crawler"}}));
  double time = 0.0;
  for (int i = 1; events.size() < kEvents - 2; ++i) {
    const std::string id = "call-" + std::to_string(i);
    const std::string name = i % 3 == 0 ? "web_search" : i % 3 == 1 ? "fetch_page" : "read_file";
    events.push_back(step(id, "running", time += 0.01, {{"id", id}, {"name", name}, {"args", {{"page", i}}}}));
    events.push_back(step(id, "finished", time += 0.01,
                          {{"id", id}, {"name", name}, {"status", "finished"}, {"output", "page " + std::to_string(i)}}));
    for (int t = 0; t < text_per_call; ++t)
      events.push_back(Json{{"kind", "content"}, {"content", "Read page " + std::to_string(i) + ", part " + std::to_string(t) + ". "}});
  }
  events.resize(kEvents - 2);
  events.push_back(step("root", "finished", time += 0.01, {{"name", "crawler"}}));
  events.push_back(Json{{"content", "All pages read."}, {"metadata", {{"kind", "final_response"}, {"time", time}}}});
  return events;
}

double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Arguments: answer-text events per tool call; live region attached (1) or not (0).
void BM_Intake(benchmark::State& state) {
  const bool live = state.range(1) != 0;
  const std::vector<Json> events = make_run(static_cast<int>(state.range(0)));
  NullBuffer null_buffer;
  std::ostream null_stream(&null_buffer);
  std::istringstream no_input;
  auto io = std::make_shared<console::IOStreams>(no_input, null_stream, null_stream);
  io->set_terminal(console::Stream::out, true);
  io->set_terminal_width(120);
  io->set_terminal_height(40);
  io->set_color_system(console::ColorSystem::truecolor);
  const auto console = std::make_shared<console::Console>(console::ConsoleOptions{.io = io});

  double thread_cpu = 0.0, process_cpu = 0.0;
  double longest_event_us = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto renderer = std::make_unique<rovid_uve::RichStreamRenderer>(
        rovid_uve::RichStreamRendererOptions{.console = console, .cfg = rovid_uve::RendererConfig{.live = live}});
    renderer->on_start(Json{{"agent_name", "crawler"}, {"input_message", "Crawl the docs"}});
    const double thread_start = cpu_seconds(RUSAGE_THREAD);
    const double process_start = cpu_seconds(RUSAGE_SELF);
    state.ResumeTiming();
    for (const Json& ev : events) {
      const auto before = std::chrono::steady_clock::now();
      renderer->on_event(ev);
      const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count();
      longest_event_us = std::max(longest_event_us, took);
    }
    state.PauseTiming();
    thread_cpu += cpu_seconds(RUSAGE_THREAD) - thread_start;
    // The last frame, drawn when the region stops, counts as drawing.
    renderer->close();
    process_cpu += cpu_seconds(RUSAGE_SELF) - process_start;
    renderer.reset();
    state.ResumeTiming();
  }
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(kEvents) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["longest_event_us"] = longest_event_us;
  state.counters["draw_share"] = process_cpu > 0.0 ? std::max(0.0, (process_cpu - thread_cpu) / process_cpu) : 0.0;
}

BENCHMARK(BM_Intake)
    ->ArgNames({"text_per_call", "live"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
