// A small program that works on an account store from another process, for
// the store's multi-process tests.
//
//   account_store_helper add <config_file> <name>
//   account_store_helper stall <config_file> <fd>    save, and stop before the
//       rename: write one byte to <fd>, then wait to be killed
//   account_store_helper churn <config_file>         save over and over
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/account_store_file.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  const rovid_uve::cli::AccountStore store{std::filesystem::path(argv[2])};
  try {
    if (command == "add" && argc == 4) {
      store.add_account(argv[3], "https://" + std::string(argv[3]) + ".example", "key-" + std::string(argv[3]));
      return 0;
    }
    if (command == "stall" && argc == 4) {
      const int fd = std::atoi(argv[3]);
      rovid_uve::cli::detail::before_rename_hook() = [fd](const std::filesystem::path&) {
        (void)!::write(fd, "x", 1);
        for (;;) ::pause();
      };
      store.add_account("stalled", "https://stalled.example", "key-stalled");
      return 0;
    }
    if (command == "churn") {
      for (long i = 0;; ++i) {
        store.add_account("churn", "https://churn.example/" + std::to_string(i) + std::string(4096, 'p'),
                          "key-" + std::to_string(i), true);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 2;
}
