// Highlighting code blocks: ordinary Python source of about 40 KB, a block
// built to make the highlighter's regular expressions work hardest (200
// lines of 512 backslashes), whose cost the line and work limits bound, and
// the same block drawn again (as a live view does), which the cache serves.
// Each fresh run ends in a different comment, so nothing comes from the
// cache there.
#include <benchmark/benchmark.h>

#include <string>

#include "console/syntax.hpp"

namespace {

std::string ordinary_python() {
  const std::string function =
      "def fetch_weather(city: str, days: int = 3) -> dict:\n"
      "    \"\"\"Return the forecast for a city.\"\"\"\n"
      "    # ask the service, retrying once\n"
      "    for attempt in range(2):\n"
      "        response = session.get(f\"/forecast/{city}\", params={'days': days})\n"
      "        if response.status_code == 200:\n"
      "            return response.json()\n"
      "    raise RuntimeError('no forecast for %s' % city)\n\n";
  std::string code;
  while (code.size() < 40 * 1024) code += function;
  return code;
}

void highlight(benchmark::State& state, const std::string& code, bool fresh = true) {
  const auto& theme = console::code_theme("monokai");
  console::highlight_code("x = 1", "python", theme);  // the language definition, read once
  long run = 0;
  for (auto _ : state) {
    std::string block = fresh ? code + "# run " + std::to_string(++run) : code;
    benchmark::DoNotOptimize(console::highlight_code(block, "python", theme));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(code.size()));
}

void highlight_ordinary(benchmark::State& state) { highlight(state, ordinary_python()); }

void highlight_hardest(benchmark::State& state) {
  std::string code;
  for (int i = 0; i < 200; ++i) code += std::string(512, '\\') + "\n";
  highlight(state, code);
}

void highlight_again(benchmark::State& state) { highlight(state, ordinary_python(), false); }

BENCHMARK(highlight_ordinary)->Unit(benchmark::kMillisecond);
BENCHMARK(highlight_again)->Unit(benchmark::kMillisecond);
BENCHMARK(highlight_hardest)->Unit(benchmark::kMillisecond);

}  // namespace
