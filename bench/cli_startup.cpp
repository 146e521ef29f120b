// What `zid` does before the chosen command runs: building the root command,
// reading a command line and printing the help or the version line, and
// masking a result before it is printed (a record of 200 fields, a tenth of
// them sensitive, with nested credentials and skill URLs).
#include <benchmark/benchmark.h>

#include <string>

#include "console/io.hpp"
#include "rovid_uve/cli/command/run.hpp"
#include "rovid_uve/cli/main.hpp"
#include "rovid_uve/cli/masking.hpp"

namespace {

using rovid_uve::cli::Json;

void BM_BuildRootCommand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::cli::build_root_command());
}
BENCHMARK(BM_BuildRootCommand);

void run(benchmark::State& state, const std::vector<std::string>& args) {
  const auto root = rovid_uve::cli::build_root_command();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto io = std::make_shared<console::StringIO>();
    io->set_terminal_width(80);
    benchmark::DoNotOptimize(rovid_uve::cli::run_command(*root, args, {.io = io}));
    bytes = io->out_text().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RunHelp(benchmark::State& state) { run(state, {"--help"}); }
BENCHMARK(BM_RunHelp);

void BM_RunVersion(benchmark::State& state) { run(state, {"--version"}); }
BENCHMARK(BM_RunVersion);

void BM_UsageError(benchmark::State& state) { run(state, {"--view", "yaml"}); }
BENCHMARK(BM_UsageError);

void BM_MaskPayload(benchmark::State& state) {
  Json record = Json::object();
  for (int i = 0; i < 200; ++i) {
    const std::string key = (i % 10 == 0 ? "api_key_" : "field_") + std::to_string(i);
    record[key] = "value-" + std::string(static_cast<std::size_t>(i % 40), 'x');
  }
  record["credentials"] = Json::object({{"user", "bob"}, {"password", "hunter22hunter22"}});
  record["skills"] = Json::array({"https://user:pw@host.example/skill?token=abc&x=1", "./local/skill.md"});
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::cli::mask_payload(record));
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_MaskPayload);

}  // namespace
