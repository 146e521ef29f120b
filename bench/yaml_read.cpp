// YAML reading at size: a long list of small mappings, a mapping with many
// keys, long block texts and a document whose aliases repeat one mapping.
#include <benchmark/benchmark.h>

#include <string>

#include "base/yaml.hpp"

namespace {

// `count` agent entries of six fields each.
std::string agents(int count) {
  std::string text = "agents:\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "- name: agent-" + n + "\n  id: " + n + "\n  enabled: yes\n  temperature: 0." + n +
            "\n  created: 2024-01-31 10:00:00\n  tags: [a, 'b', \"c\"]\n";
  }
  return text;
}

std::string many_keys(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "key-" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  return text;
}

std::string block_texts(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "text" + std::to_string(i) + ": |\n";
    for (int line = 0; line < 20; ++line) text += "  line " + std::to_string(line) + " of a long instruction, with: colons # and hashes\n";
  }
  return text;
}

std::string aliases(int count) {
  std::string text = "base: &b {model: openai/gpt-4o-mini, timeout: 300, tools: [a, b, c]}\nitems:\n";
  for (int i = 0; i < count; ++i) text += "- {<<: *b, name: n" + std::to_string(i) + "}\n";
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(base::yaml_loads(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_YamlReadAgents(benchmark::State& state) { run(state, agents(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_YamlReadAgents)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_YamlReadManyKeys(benchmark::State& state) { run(state, many_keys(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_YamlReadManyKeys)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_YamlReadBlockTexts(benchmark::State& state) { run(state, block_texts(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_YamlReadBlockTexts)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_YamlReadMergedAliases(benchmark::State& state) { run(state, aliases(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_YamlReadMergedAliases)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
