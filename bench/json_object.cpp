// Objects with many keys: reading a JSON or YAML text with 100,000 members
// and building such an object member by member must stay linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/yaml.hpp"

namespace {

using base::Json;

std::vector<std::string> keys(int count) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back("key-" + std::to_string(i));
  return out;
}

std::string json_text(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += "\"key-" + std::to_string(i) + "\": " + std::to_string(i);
  }
  return text + "}";
}

std::string yaml_text(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "key-" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  return text;
}

void BM_JsonParseObject(benchmark::State& state) {
  const std::string text = json_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(base::loads(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonParseObject)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_YamlParseMapping(benchmark::State& state) {
  const std::string text = yaml_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(base::yaml_loads(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_YamlParseMapping)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JsonBuildObject(benchmark::State& state) {
  const std::vector<std::string> names = keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json object = Json::object();
    for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = i;
    benchmark::DoNotOptimize(object);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonBuildObject)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JsonLookupAll(benchmark::State& state) {
  const std::vector<std::string> names = keys(static_cast<int>(state.range(0)));
  Json object = Json::object();
  for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = i;
  const Json& view = object;
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& name : names) found += view.contains(name);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonLookupAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
