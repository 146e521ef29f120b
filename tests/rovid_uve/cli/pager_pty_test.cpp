// The system pager on a real pseudo-terminal: a long rich list opens less
// on a private temporary file with LESS set, and "q" brings it back.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../../support/pseudo_terminal.hpp"
#include "../../support/temp_dir.hpp"
#include "rovid_uve/cli/core/views.hpp"
#include "rovid_uve/cli/pager.hpp"

namespace rovid_uve::cli {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Waits for the child up to `seconds`; its exit status, or -1.
int wait_child(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(PagerPtyTest, LongListOpensLessAndQReturns) {
  ASSERT_TRUE(fs::exists("/usr/bin/less")) << "less is not installed (./scripts/setup --packages installs it)";
  zid_test::TempDir dir;
  zid_test::PseudoTerminal pty(24, 80);
  ASSERT_TRUE(pty.ok());
  // A PAGER that names less: records what it was given, then runs less.
  const fs::path wrapper = dir.path() / "less";
  std::ofstream(wrapper) << "#!/bin/sh\n"
                         << "d='" << dir.path().string() << "'\n"
                         << "stat -c %a \"$1\" > \"$d/mode\"\n"
                         << "printf '%s' \"$1\" > \"$d/path\"\n"
                         << "printf '%s' \"${LESS-unset}\" > \"$d/less_env\"\n"
                         << "printf '%s' \"${LESSSECURE-unset}\" > \"$d/lesssecure\"\n"
                         << "exec /usr/bin/less \"$1\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    ::ioctl(pty.slave_fd(), TIOCSCTTY, 0);
    ::dup2(pty.slave_fd(), 0);
    ::dup2(pty.slave_fd(), 1);
    ::dup2(pty.slave_fd(), 2);
    ::setenv("PAGER", wrapper.c_str(), 1);
    ::unsetenv("LESS");
    ::setenv("LESSSECURE", "1", 1);
    ::setenv("TERM", "xterm", 1);
    base::Json items = base::Json::array();
    for (int i = 0; i < 60; ++i) items.push_back({{"id", "t-" + std::to_string(i)}, {"name", "tool " + std::to_string(i)}});
    output_list(nullptr, items, "Available Tools", {{"id", "ID", "dim", std::nullopt}, {"name", "Name", "", std::nullopt}},
                {.skip_picker = true});
    const char* less = std::getenv("LESS");
    std::ofstream(dir.path() / "after") << (less ? less : "unset");
    ::_exit(0);
  }
  EXPECT_TRUE(pty.wait_for_output("TABLE VIEW", 10.0)) << pty.output();
  EXPECT_TRUE(pty.wait_for_output("tool 1", 5.0));
  pty.type("q");
  EXPECT_EQ(wait_child(pid, 10.0), 0) << pty.output();

  EXPECT_EQ(slurp(dir.path() / "mode"), "600");
  EXPECT_EQ(slurp(dir.path() / "less_env"), "-RS");
  // Shell escapes stay off in less: LESSSECURE reaches it unchanged.
  EXPECT_EQ(slurp(dir.path() / "lesssecure"), "1");
  EXPECT_EQ(slurp(dir.path() / "after"), "-RS");
  const std::string tmp = slurp(dir.path() / "path");
  ASSERT_FALSE(tmp.empty());
  EXPECT_FALSE(fs::exists(tmp));
}

TEST(PagerTest, TempFileIsPrivateAndRemovedEvenWhenTheRunnerFails) {
  std::string seen;
  unsigned mode = 0;
  const bool ok = pager_detail::run_pager_with_temp_file(
      [&](const std::string& path) {
        seen = path;
        struct stat st {};
        ::stat(path.c_str(), &st);
        mode = st.st_mode & 0777;
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind("TABLE VIEW \xE2\x80\x94", 0), 0u);
        throw std::runtime_error("pager failed to start");
      },
      "body");
  EXPECT_FALSE(ok);
  EXPECT_EQ(mode, 0600u);
  EXPECT_FALSE(fs::exists(seen));
}

TEST(PagerTest, ResolvesOnlyAPagerNamingLess) {
  const char* saved = std::getenv("PAGER");
  const std::string keep = saved ? saved : "";
  ::setenv("PAGER", "/usr/bin/LESS -X", 1);
  EXPECT_EQ(pager_detail::resolve_pager_command().first, (std::vector<std::string>{"/usr/bin/LESS", "-X"}));
  ::setenv("PAGER", "more", 1);
  EXPECT_EQ(pager_detail::resolve_pager_command().first, std::nullopt);
  ::setenv("PAGER", "less.exe", 1);
  EXPECT_EQ(pager_detail::resolve_pager_command().first, std::nullopt);
  if (saved) ::setenv("PAGER", keep.c_str(), 1); else ::unsetenv("PAGER");
}

}  // namespace
}  // namespace rovid_uve::cli
