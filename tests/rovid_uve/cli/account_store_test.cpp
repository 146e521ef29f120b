// Account operations and the locked atomic save of the account store.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "account_test_support.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/account_store_file.hpp"

namespace {

using base::Json;
using rovid_uve::cli::AccountNotFoundError;
using rovid_uve::cli::AccountStore;
using rovid_uve::cli::AccountStoreError;
using rovid_uve::cli::InvalidAccountNameError;

template <class E, class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const E& error) {
    return error.what();
  }
  return "<no error>";
}

TEST(AccountStore, FirstAccountBecomesActiveAndIsMirrored) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  store.add_account("prod", "https://p.example", "kp");
  EXPECT_EQ(scratch.text(),
            "version: 2\naccounts:\n  prod:\n    api_url: https://p.example\n    api_key: kp\n"
            "active_account: prod\napi_url: https://p.example\napi_key: kp\n");
  store.add_account("dev", "https://d.example", "kd");
  EXPECT_EQ(store.get_active_account(), "prod");
  EXPECT_EQ(store.list_accounts().size(), 2u);
  EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
  EXPECT_EQ(zid_test::mode_of(scratch.dir()), 0700u);
}

TEST(AccountStore, NoActiveAccountStaysUnsetWithSeveralAccounts) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\naccounts:\n  a: {api_url: ua, api_key: ka}\n  b: {api_url: ub, api_key: kb}\n");
  const AccountStore store;
  store.add_account("c", "uc", "kc");
  EXPECT_EQ(store.get_active_account(), std::nullopt);
  EXPECT_FALSE(scratch.yaml().contains("api_url"));
}

TEST(AccountStore, AddingAnExistingNameNeedsOverwriteAndKeepsItsPlace) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  store.add_account("a", "ua", "ka");
  store.add_account("b", "ub", "kb");
  const std::string before = scratch.text();
  EXPECT_EQ(error_of<AccountStoreError>([&] { store.add_account("a", "x", "y"); }),
            "Account 'a' already exists. Use --yes to overwrite.");
  EXPECT_EQ(scratch.text(), before);
  scratch.write("version: 2\nactive_account: a\naccounts:\n  a: {api_url: ua, api_key: ka, notes: n}\n"
                "  b: {api_url: ub, api_key: kb}\n");
  store.add_account("a", "ux", "kx", true);
  const Json accounts = store.list_accounts();
  EXPECT_EQ(accounts, Json::parse(R"({"a": {"api_url": "ux", "api_key": "kx"}, "b": {"api_url": "ub", "api_key": "kb"}})"));
  EXPECT_EQ(scratch.yaml()["api_key"], "kx");
}

TEST(AccountStore, NameValidation) {
  const AccountStore store("/nonexistent/never/config.yaml");  // validation reads nothing
  EXPECT_EQ(error_of<InvalidAccountNameError>([&] { store.validate_account_name(""); }),
            "Account name cannot be empty");
  for (const std::string& bad : {std::string(33, 'a'), std::string("a b"), std::string("name\n"),
                                std::string("\nname"), std::string("é"), std::string("a.b")}) {
    EXPECT_EQ(error_of<InvalidAccountNameError>([&] { store.validate_account_name(bad); }),
              "Invalid account name '" + bad + "'. Must be 1-32 characters, alphanumeric, dash, or underscore.");
  }
  for (const std::string& good : {std::string(32, 'Z'), std::string("a"), std::string("my-acct_2")}) {
    EXPECT_NO_THROW(store.validate_account_name(good));
  }
  EXPECT_EQ(error_of<InvalidAccountNameError>([&] { store.set_active_account("bad name"); }),
            "Invalid account name 'bad name'. Must be 1-32 characters, alphanumeric, dash, or underscore.");
  EXPECT_EQ(error_of<InvalidAccountNameError>([&] { store.rename_account("a", "b c"); }),
            "Invalid account name 'b c'. Must be 1-32 characters, alphanumeric, dash, or underscore.");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/never"));
}

struct RemovalCase {
  const char* accounts;
  const char* active;
  const char* removed;
  const char* next_active;
};

TEST(AccountStore, RemovalChoosesTheNextActiveAccount) {
  const RemovalCase cases[] = {
      {"{cur: {}, beta: {}, default: {}}", "cur", "cur", "default"},
      {"{cur: {}, beta: {}, alpha: {}, Alpha: {}}", "cur", "cur", "Alpha"},
      {"{cur: {}, '_x': {}, '-y': {}, '9': {}}", "cur", "cur", "-y"},
      {"{cur: {}, ab: {}, a: {}}", "cur", "cur", "a"},
      {"{cur: {}, beta: {}}", "beta", "cur", "beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accounts);
    zid_test::ScratchConfig scratch;
    scratch.write(std::string("version: 2\nactive_account: ") + c.active + "\naccounts: " + c.accounts + "\n");
    AccountStore().remove_account(c.removed);
    EXPECT_EQ(AccountStore().get_active_account(), c.next_active);
    EXPECT_FALSE(AccountStore().list_accounts().contains(c.removed));
  }
}

TEST(AccountStore, RemovalFailures) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  store.add_account("only", "u", "k");
  EXPECT_EQ(error_of<AccountNotFoundError>([&] { store.remove_account("ghost"); }), "Account 'ghost' not found");
  EXPECT_EQ(error_of<AccountStoreError>([&] { store.remove_account("only"); }),
            "Cannot remove the last remaining account");
  EXPECT_TRUE(store.list_accounts().contains("only"));
}

TEST(AccountStore, RenameMovesTheProfileAndTheActiveMark) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  store.add_account("a", "ua", "ka");
  store.add_account("b", "ub", "kb");
  store.add_account("c", "uc", "kc");
  store.rename_account("a", "z");
  EXPECT_EQ(store.get_active_account(), "z");
  std::vector<std::string> order;
  const Json accounts = store.list_accounts();
  for (auto it = accounts.begin(); it != accounts.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "z"}));

  EXPECT_EQ(error_of<AccountStoreError>([&] { store.rename_account("b", "c"); }),
            "Account 'c' already exists. Use --yes to overwrite.");
  EXPECT_EQ(error_of<AccountNotFoundError>([&] { store.rename_account("ghost", "q"); }),
            "Account 'ghost' not found");
  store.set_active_account("c");
  store.rename_account("b", "c", true);  // the active target takes b's credentials
  EXPECT_EQ(store.get_active_account(), "c");
  EXPECT_EQ(store.get_credentials(), (rovid_uve::cli::Credentials{"ub", "kb"}));
  const std::string before = scratch.text();
  store.rename_account("nobody", "nobody");
  EXPECT_EQ(scratch.text(), before);
}

TEST(AccountStore, ActiveAccountAndCredentials) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  EXPECT_EQ(store.get_credentials(), rovid_uve::cli::Credentials{});
  scratch.write("version: 2\naccounts:\n  a: {api_url: ua}\n  b: {api_url: ub, api_key: kb}\n  e: {}\n");
  EXPECT_EQ(store.get_credentials("a"), (rovid_uve::cli::Credentials{"ua", std::nullopt}));
  EXPECT_EQ(store.get_credentials("e"), rovid_uve::cli::Credentials{});
  EXPECT_EQ(store.get_credentials(""), rovid_uve::cli::Credentials{});
  EXPECT_EQ(error_of<AccountNotFoundError>([&] { store.set_active_account("zz"); }), "Account 'zz' not found");
  store.set_active_account("b");
  EXPECT_EQ(store.get_credentials(""), (rovid_uve::cli::Credentials{"ub", "kb"}));
  EXPECT_EQ(store.get_account(std::string(40, 'x')), std::nullopt);
  EXPECT_EQ(store.get_account("a"), Json::parse(R"({"api_url": "ua"})"));
  scratch.write("version: 2\nactive_account: gone\naccounts: {a: {api_url: ua, api_key: ka}}\n");
  EXPECT_EQ(store.get_active_account(), "gone");
  EXPECT_EQ(store.get_credentials(), rovid_uve::cli::Credentials{});
}

TEST(AccountStoreSave, MirrorRulesAndKeyOrder) {
  zid_test::ScratchConfig scratch;
  const AccountStore store;
  Json config = Json::parse(R"({"api_key": "old", "version": 2, "active_account": "a",
      "accounts": {"a": {"api_url": "ua"}}, "tui": {"x": 1}, "zzz": [1]})");
  store.save_config_updates(config);
  EXPECT_EQ(config["api_key"], "");
  EXPECT_EQ(scratch.text(),
            "api_key: ''\nversion: 2\nactive_account: a\naccounts:\n  a:\n    api_url: ua\ntui:\n  x: 1\nzzz:\n- 1\n"
            "api_url: ua\n");
  for (const char* active : {R"("")", "null", R"("ghost")"}) {
    Json other = Json::parse(std::string(R"({"version": 2, "api_url": "u", "api_key": "k", "active_account": )") +
                             active + R"(, "accounts": {"a": {"api_url": "ua", "api_key": "ka"}}})");
    store.save_config_updates(other);
    EXPECT_FALSE(scratch.yaml().contains("api_url")) << active;
    EXPECT_FALSE(scratch.yaml().contains("api_key")) << active;
  }
}

TEST(AccountStoreSave, ActiveProfileThatIsNoMappingFailsBeforeWriting) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\n");
  Json config = Json::parse(R"({"version": 2, "active_account": "a", "accounts": {"a": "text"}})");
  EXPECT_EQ(error_of<base::AttributeError>([&] { AccountStore().save_config_updates(config); }),
            "'str' object has no attribute 'get'");
  EXPECT_EQ(scratch.text(), "version: 2\n");
}

TEST(AccountStoreSave, WidePermissionsAreNarrowed) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\n");
  ::chmod(scratch.file().c_str(), 0644);
  ::chmod(scratch.dir().c_str(), 0755);
  Json config = {{"version", 2}};
  AccountStore().save_config_updates(config);
  EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
  EXPECT_EQ(zid_test::mode_of(scratch.dir()), 0700u);
}

TEST(AccountStoreSave, AFolderWithOtherFilesKeepsItsMode) {
  zid_test::TempDir dir("zid-shared");
  ::chmod(dir.path().c_str(), 0755);
  zid_test::ScratchConfig::write(dir / "notes.txt", "mine");
  AccountStore(dir / "config.yaml").add_account("a", "u", "k");
  EXPECT_EQ(zid_test::mode_of(dir.path()), 0755u);
  EXPECT_EQ(zid_test::mode_of(dir / "config.yaml"), 0600u);
}

TEST(AccountStoreSave, StaleTemporaryFilesGoAndSymlinksAreNotFollowed) {
  zid_test::ScratchConfig scratch;
  AccountStore().load_config();
  const auto victim = scratch.root() / "victim.txt";
  zid_test::ScratchConfig::write(victim, "precious");
  // A fixed temporary name planted as a symlink, and a leftover of a killed writer.
  std::filesystem::create_symlink(victim, scratch.dir() / "config.yaml.tmp");
  zid_test::ScratchConfig::write(scratch.dir() / "config.yaml.tmp.ab12CD", "half");
  AccountStore().add_account("a", "u", "k");
  EXPECT_EQ(base::fs::read_file(victim), "precious");
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
  EXPECT_EQ(AccountStore().get_active_account(), "a");
}

TEST(AccountStoreSave, FailedRenameLeavesTheOldFileAndNoTemporary) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\n");
  base::ScopedOverride hook(rovid_uve::cli::detail::before_rename_hook(),
                            std::function<void(const std::filesystem::path&)>(
                                [](const std::filesystem::path&) { throw base::OSError("disk on fire"); }));
  Json config = {{"version", 2}, {"timeout", 5}};
  EXPECT_EQ(error_of<AccountStoreError>([&] { AccountStore().save_config_updates(config); }),
            "Failed to save config file: disk on fire");
  EXPECT_EQ(scratch.text(), "version: 2\n");
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
}

TEST(AccountStoreSave, ASaveWaitsForTheLockHolder) {
  zid_test::ScratchConfig scratch;
  AccountStore().load_config();
  const int fd = ::open((scratch.dir() / "config.yaml.lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::atomic<bool> done{false};
  std::thread saver([&] {
    AccountStore().add_account("a", "u", "k");
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load());
  ::flock(fd, LOCK_UN);
  ::close(fd);
  saver.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(AccountStore().get_active_account(), "a");
}

TEST(AccountStoreSave, WorksWithoutLocking) {
  zid_test::ScratchConfig scratch;
  base::ScopedOverride off(rovid_uve::cli::LOCKING_SUPPORTED, false);
  AccountStore().add_account("a", "u", "k");
  EXPECT_TRUE(std::filesystem::exists(scratch.dir() / "config.yaml.lock"));
  EXPECT_EQ(AccountStore().get_active_account(), "a");
}

TEST(AccountStoreSave, ThreadsOfOneProcessLoseNoUpdate) {
  zid_test::ScratchConfig scratch;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] {
      for (int j = 0; j < 5; ++j) AccountStore().add_account("t" + std::to_string(i) + "_" + std::to_string(j), "u", "k");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(AccountStore().list_accounts().size(), 40u);
}

TEST(AccountStore, ProcessWideStoreFollowsTheConfiguredPath) {
  zid_test::ScratchConfig first;
  const auto a = rovid_uve::cli::get_account_store();
  EXPECT_EQ(rovid_uve::cli::get_account_store(), a);
  EXPECT_EQ(a->config_file(), first.file());
  {
    zid_test::ScratchConfig second;
    const auto b = rovid_uve::cli::get_account_store();
    EXPECT_NE(b, a);
    EXPECT_EQ(b->config_file(), second.file());
  }
  EXPECT_EQ(rovid_uve::cli::get_account_store()->config_file(), first.file());
}

}  // namespace
