// Resource files: YAML reading and writing of an agent export, the export
// collection of a mapping and the URL check.
#include <benchmark/benchmark.h>

#include "base/yaml.hpp"
#include "rovid_uve/utils/import_export.hpp"
#include "rovid_uve/utils/serialization.hpp"
#include "rovid_uve/utils/validation.hpp"

namespace {

using base::Json;

Json agent_export() {
  Json tools = Json::array();
  for (int i = 0; i < 20; ++i) tools.push_back(Json{{"id", "tool-" + std::to_string(i)}, {"name", "t"}});
  return Json{{"name", "support-agent"},
              {"description", "Answers questions"},
              {"instruction", "You are a support agent.\n\nAlways:\n  - be brief\n  - cite sources\n"},
              {"model", "openai/gpt-4o-mini"},
              {"timeout", 300},
              {"tools", tools},
              {"agent_config", {{"memory", "mem0"}, {"temperature", 0.2}, {"flag", "yes"}}}};
}

void BM_YamlDump(benchmark::State& state) {
  const Json data = agent_export();
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::yaml_dumps(data, {.literal_paths = {"/instruction"}}));
  }
}
BENCHMARK(BM_YamlDump);

void BM_YamlLoad(benchmark::State& state) {
  const std::string text = base::yaml_dumps(agent_export(), {.literal_paths = {"/instruction"}});
  for (auto _ : state) benchmark::DoNotOptimize(base::yaml_loads(text));
}
BENCHMARK(BM_YamlLoad);

void BM_ConvertAndMerge(benchmark::State& state) {
  const Json data = agent_export();
  const Json cli = Json{{"name", nullptr}, {"tools", {"a", "b"}}, {"model", "openai/gpt-4o"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rovid_uve::merge_import_with_cli_args(rovid_uve::convert_export_to_import_format(data), cli));
  }
}
BENCHMARK(BM_ConvertAndMerge);

void BM_ValidateUrl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::validate_url("https://api.example.com:8443/v1"));
}
BENCHMARK(BM_ValidateUrl);

}  // namespace
