// Applying the step events of a realistic run to a step manager: a root
// agent delegating through a chain of sub-agents (each delegation opening a
// scope, each sub-agent's steps hanging under its agent step), every agent
// running batches of parallel tool calls that split into one step per call,
// thinking steps, and server times on every event.
//
//   build/bench/step_events
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace {

using base::Json;

constexpr int kDepth = 8;          // agents in the delegation chain
constexpr int kBatchSize = 4;      // tool calls per batch, run side by side

Json event(const std::string& step_id, const std::string& agent, const std::string& status, double time,
           Json tool_info, const std::string& task, const std::string& kind = "agent_step") {
  Json meta = {{"kind", kind}, {"step_id", step_id}, {"agent_name", agent}, {"status", status}, {"time", time}};
  if (!tool_info.is_null()) meta["tool_info"] = std::move(tool_info);
  return {{"task_id", task}, {"context_id", "ctx-" + task}, {"metadata", std::move(meta)}};
}

// The first `count` events of a long run.
std::vector<Json> make_run(std::size_t count) {
  std::vector<Json> events;
  events.reserve(count);
  double time = 0.0;
  std::size_t call = 0;
  const auto push = [&](Json e) {
    if (events.size() < count) events.push_back(std::move(e));
  };
  for (int round = 0; events.size() < count; ++round) {
    const std::string root = "agent-0-" + std::to_string(round);
    push(event(root, "lead", "running", time += 0.01, {{"name", "lead"}}, "task-0"));
    for (int level = 1; level <= kDepth; ++level) {
      const std::string parent_agent = level == 1 ? "lead" : "agent_" + std::to_string(level - 1);
      const std::string agent = "agent_" + std::to_string(level);
      const std::string task = "task-" + std::to_string(level) + "-" + std::to_string(round);
      const std::string delegation = "del-" + std::to_string(level) + "-" + std::to_string(round);
      push(event(delegation, parent_agent, "running", time += 0.01,
                 {{"id", delegation}, {"name", "delegate_to_" + agent}, {"args", {{"task", "step " + std::to_string(level)}}}},
                 task));
      push(event(agent + "-" + std::to_string(round), agent, "running", time += 0.01, {{"name", agent}}, task));
      for (int batch = 0; batch < 3; ++batch) {
        push(event("think-" + std::to_string(call), agent, "running", time += 0.01, {{"name", ""}}, task,
                   "agent_thinking_step"));
        push(event("think-" + std::to_string(call), agent, "finished", time += 0.01, {{"name", ""}}, task,
                   "agent_thinking_step"));
        Json calls = Json::array();
        std::vector<std::string> ids;
        for (int i = 0; i < kBatchSize; ++i) {
          ids.push_back("call-" + std::to_string(call++));
          calls.push_back({{"id", ids.back()}, {"name", "web_search"}, {"args", {{"query", "q" + ids.back()}}}});
        }
        push(event("batch-" + ids.front(), agent, "running", time += 0.01, {{"tool_calls", calls}}, task));
        for (const auto& id : ids) {
          push(event("done-" + id, agent, "finished", time += 0.01,
                     {{"id", id}, {"name", "web_search"}, {"execution_time", 0.25}}, task));
        }
      }
    }
    for (int level = kDepth; level >= 1; --level) {
      const std::string agent = "agent_" + std::to_string(level);
      const std::string parent_agent = level == 1 ? "lead" : "agent_" + std::to_string(level - 1);
      const std::string task = "task-" + std::to_string(level) + "-" + std::to_string(round);
      const std::string delegation = "del-" + std::to_string(level) + "-" + std::to_string(round);
      push(event(agent + "-" + std::to_string(round), agent, "finished", time += 0.01, {{"name", agent}}, task));
      push(event(delegation, parent_agent, "finished", time += 0.01,
                 {{"id", delegation}, {"name", "delegate_to_" + agent}}, task));
    }
    push(event(root, "lead", "finished", time += 0.01, {{"name", "lead"}}, "task-0"));
  }
  return events;
}

void apply_run(benchmark::State& state, long long max_steps) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<Json> run = make_run(count);
  double clock = 0.0;
  for (auto _ : state) {
    // Only the applying is timed: copying the events (applying changes them
    // in place) and tearing the tree down are not.
    std::vector<Json> events = run;
    auto manager = std::make_unique<rovid_uve::StepManager>(max_steps, [&clock] { return clock += 0.001; });
    const auto start = std::chrono::steady_clock::now();
    for (auto& e : events) benchmark::DoNotOptimize(manager->apply_event(e));
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(count));
  state.SetComplexityN(static_cast<std::int64_t>(count));
}

// The live renderer's default: no step limit.
void BM_ApplyRunUnbounded(benchmark::State& state) { apply_run(state, 0); }
// The post-run viewer's default limit of 200 entries.
void BM_ApplyRunLimit200(benchmark::State& state) { apply_run(state, 200); }

// A wide run: n tool calls of one task and context all start (each one is
// marked parallel with the others) and then all finish, under one agent.
std::vector<Json> make_wide_run(std::size_t count) {
  std::vector<Json> events;
  events.push_back(event("root", "lead", "running", 0.0, {{"name", "lead"}}, "task-0"));
  const std::size_t calls = (count - 1) / 2;
  for (std::size_t i = 0; i < calls; ++i) {
    const std::string id = "call-" + std::to_string(i);
    events.push_back(event(id, "lead", "running", 1.0, {{"id", id}, {"name", "fetch"}}, "task-0"));
  }
  for (std::size_t i = 0; i < calls; ++i) {
    const std::string id = "call-" + std::to_string(i);
    events.push_back(event(id, "lead", "finished", 2.0, {{"id", id}, {"name", "fetch"}}, "task-0"));
  }
  return events;
}

void BM_ApplyWideParallel(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<Json> run = make_wide_run(count);
  for (auto _ : state) {
    std::vector<Json> events = run;
    rovid_uve::StepManager manager(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto& e : events) benchmark::DoNotOptimize(manager.apply_event(e));
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(run.size()));
  state.SetComplexityN(static_cast<std::int64_t>(run.size()));
}

BENCHMARK(BM_ApplyWideParallel)->Arg(10'001)->Arg(40'001)->Unit(benchmark::kMillisecond)->UseManualTime()->Complexity(benchmark::oN);
BENCHMARK(BM_ApplyRunUnbounded)->Arg(1000)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Complexity(benchmark::oN);
BENCHMARK(BM_ApplyRunLimit200)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Complexity(benchmark::oN);

}  // namespace
