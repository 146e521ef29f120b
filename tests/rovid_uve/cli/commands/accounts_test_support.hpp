// Running the zid program on a scratch home and configuration folder, with
// pipes or on a pseudo-terminal, for the account command tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/yaml.hpp"
#include "support/child_process.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/temp_dir.hpp"

namespace zid_test {

// The text with terminal escape sequences and carriage returns taken out.
inline std::string without_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
    } else if (i + 1 < text.size() && text[i + 1] == ']') {
      i += 2;
      while (i < text.size() && text[i] != '\a' && !(text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\'))
        ++i;
      if (i < text.size() && text[i] == '\x1b') ++i;
    } else {
      ++i;
    }
  }
  return out;
}

class AccountsCli : public ::testing::Test {
 protected:
  std::filesystem::path config_file() const { return home_.path() / "cfg" / "config.yaml"; }
  const std::filesystem::path& home() const { return home_.path(); }

  void write_config(const std::string& text) const {
    std::filesystem::create_directories(config_file().parent_path());
    base::fs::write_file_atomic(config_file(), text);
  }
  std::string config_text() const {
    return std::filesystem::exists(config_file()) ? base::fs::read_file(config_file()) : std::string();
  }
  base::Json config() const { return base::yaml_loads(config_text()); }

  // The environment of every run: the scratch folders, a wide plain screen,
  // no credentials from the test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment() const {
    return {{"ZID_CONFIG_DIR", (home_.path() / "cfg").string()},
            {"HOME", home_.path().string()},
            {"COLUMNS", "300"},
            {"NO_COLOR", "1"},
            {"TERM", "xterm"},
            {"ZID_API_URL", std::nullopt},
            {"ZID_API_KEY", std::nullopt}};
  }

  ChildResult zid(std::vector<std::string> args, std::string input = "") const {
    args.insert(args.begin(), ZID_EXE);
    return run_child({.args = std::move(args), .env = environment(), .input = std::move(input)});
  }

  std::unique_ptr<PtyChild> zid_on_terminal(PseudoTerminal& pty, std::vector<std::string> args) const {
    args.insert(args.begin(), ZID_EXE);
    return std::make_unique<PtyChild>(pty, ChildOptions{.args = std::move(args), .env = environment()});
  }

 private:
  TempDir home_{"zid-accounts-cli"};
};

}  // namespace zid_test
