// The account store shared by several processes: concurrent changes are all
// kept, and a writer killed in the middle of a save breaks nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.hpp"
#include "rovid_uve/cli/account_store.hpp"

extern char** environ;

namespace {

using base::Json;
using rovid_uve::cli::AccountStore;

pid_t spawn_helper(const std::vector<std::string>& args) {
  std::vector<std::string> all{ACCOUNT_STORE_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status, or -signal; gives up (killing the child) after `limit`.
int wait_for(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(AccountStoreProcesses, TwentyWritersAtOnceLoseNoAccount) {
  zid_test::ScratchConfig scratch;
  std::vector<pid_t> children;
  for (int i = 0; i < 20; ++i) children.push_back(spawn_helper({"add", scratch.file().string(), "acct" + std::to_string(i)}));
  for (pid_t pid : children) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for(pid), 0);
  }
  const Json accounts = AccountStore().list_accounts();
  EXPECT_EQ(accounts.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "acct" + std::to_string(i);
    ASSERT_TRUE(accounts.contains(name)) << name;
    EXPECT_EQ(accounts[name]["api_key"], "key-" + name);
  }
  EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
}

TEST(AccountStoreProcesses, WriterKilledBeforeItsRenameLeavesTheOldFile) {
  zid_test::ScratchConfig scratch;
  AccountStore().add_account("kept", "https://kept.example", "key-kept");
  const std::string before = scratch.text();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = spawn_helper({"stall", scratch.file().string(), std::to_string(fds[1])});
  ASSERT_GT(pid, 0);
  ::close(fds[1]);
  char byte = 0;
  ASSERT_EQ(::read(fds[0], &byte, 1), 1);  // the new file is written, not yet renamed
  ::close(fds[0]);
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp."), 1);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(wait_for(pid), -SIGKILL);

  EXPECT_EQ(scratch.text(), before);  // the lock died with the writer
  AccountStore().add_account("next", "https://next.example", "key-next");
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
  EXPECT_EQ(AccountStore().list_accounts().size(), 2u);
}

TEST(AccountStoreProcesses, WritersKilledAtRandomMomentsNeverBreakTheFile) {
  zid_test::ScratchConfig scratch;
  AccountStore().add_account("churn", "https://churn.example/start", "key-start");
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    const pid_t pid = spawn_helper({"churn", scratch.file().string()});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(wait_for(pid), -SIGKILL);
    const Json config = scratch.yaml();  // always a whole file
    ASSERT_TRUE(config.contains("accounts"));
    EXPECT_EQ(config["accounts"]["churn"]["api_url"].get<std::string>().rfind("https://churn.example/", 0), 0u);
  }
  AccountStore().add_account("after", "u", "k");
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
}

}  // namespace
