// The account store on a file of 50 profiles: a locked load, a change that
// holds the lock from load to save (with the fsync of the file and folder),
// and credential resolution for a command (three loads).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/scoped_override.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/auth.hpp"
#include "rovid_uve/cli/config.hpp"

namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch()
      : dir_(fs::temp_directory_path() / ("zid-bench-accounts-" + std::to_string(::getpid()))),
        paths_(rovid_uve::cli::config_paths(), rovid_uve::cli::ConfigPaths{dir_, dir_ / "config.yaml"}) {
    fs::remove_all(dir_);
    const rovid_uve::cli::AccountStore store;
    for (int i = 0; i < 50; ++i) {
      store.add_account("acct" + std::to_string(i), "https://acct" + std::to_string(i) + ".example/api",
                        "key-" + std::string(40, static_cast<char>('a' + i % 26)));
    }
  }
  ~Scratch() { fs::remove_all(dir_); }

 private:
  fs::path dir_;
  base::ScopedOverride<rovid_uve::cli::ConfigPaths> paths_;
};

void BM_LoadConfig(benchmark::State& state) {
  Scratch scratch;
  const rovid_uve::cli::AccountStore store;
  for (auto _ : state) benchmark::DoNotOptimize(store.load_config());
}
BENCHMARK(BM_LoadConfig);

void BM_SetActiveAccount(benchmark::State& state) {
  Scratch scratch;
  const rovid_uve::cli::AccountStore store;
  int i = 0;
  for (auto _ : state) store.set_active_account("acct" + std::to_string(i++ % 50));
}
BENCHMARK(BM_SetActiveAccount);

void BM_ResolveCredentials(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::cli::resolve_credentials({}));
}
BENCHMARK(BM_ResolveCredentials);

}  // namespace
