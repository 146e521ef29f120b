#include "rovid_uve/cli/pager.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/errors.hpp"
#include "rovid_uve/cli/constants.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/core/views.hpp"

extern char** environ;

namespace rovid_uve::cli {

namespace {

std::optional<std::string>& mode_override() {
  static std::optional<std::string> mode;
  return mode;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// POSIX shell word splitting: quotes and backslashes; ValueError on an
// unclosed quote.
std::vector<std::string> shell_split(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word)), word.clear(), in_word = false;
    } else if (c == '\\') {
      in_word = true;
      if (++i < text.size()) word += text[i];
    } else if (c == '\'') {
      in_word = true;
      const auto end = text.find('\'', i + 1);
      if (end == std::string::npos) throw base::ValueError("No closing quotation");
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      in_word = true;
      for (++i;; ++i) {
        if (i >= text.size()) throw base::ValueError("No closing quotation");
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\"\\$`\n", text[i + 1])) ++i;
        word += text[i];
      }
    } else {
      in_word = true;
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Starts the program with the inherited streams and environment and waits
// for it; its exit status does not matter. OSError when it cannot start.
void run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) throw base::OSError(std::string("[Errno ") + std::to_string(rc) + "] " + std::strerror(rc) + ": '" + argv[0] + "'");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

console::Console& pager_console() { return output_console(); }

}  // namespace

namespace pager_detail {

void set_mode_override(std::optional<std::string> mode) { mode_override() = std::move(mode); }

bool should_use_pager() {
  if (!pager_console().is_terminal() || !is_tty(1)) return false;
  const char* term = std::getenv("TERM");
  return lower(term ? term : "") != "dumb";
}

std::pair<std::optional<std::vector<std::string>>, std::optional<std::string>> resolve_pager_command() {
  std::optional<std::vector<std::string>> pager_cmd;
  const char* pager = std::getenv("PAGER");
  if (pager && *pager) {
    auto words = shell_split(pager);
    if (!words.empty() && lower(std::filesystem::path(words.front()).filename().string()) == "less") {
      pager_cmd = std::move(words);
    }
  }
  return {pager_cmd, which("less")};
}

void prepare_pager_env(bool clear_on_exit) {
  // LESSSECURE stays: removing it would give shell escapes and file
  // commands back to whoever sits at the pager.
  if (!std::getenv("LESS")) {
    std::string value = PAGER_WRAP_LINES ? "-R" : "-RS";
    if (!clear_on_exit) value += "FX";
    ::setenv("LESS", value.c_str(), 1);
  }
}

std::string pager_header() {
  if (!PAGER_HEADER_ENABLED) return {};
  std::string rule;
  for (int i = 0; i < 95; ++i) rule += "\xE2\x94\x80";
  return "TABLE VIEW \xE2\x80\x94 \xE2\x86\x91/\xE2\x86\x93 PgUp/PgDn, \xE2\x86\x90/\xE2\x86\x92 horiz scroll (with -S), "
         "/search, n/N next/prev, h help, q quit\n" +
         rule + "\n";
}

bool run_pager_with_temp_file(const std::function<void(const std::string&)>& runner, const std::string& ansi_text) {
  prepare_pager_env(true);
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string pattern = dir + "/tmpXXXXXX";
  // mkstemp creates the file exclusively with mode 0600.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  const std::string path = pattern;
  const std::string content = pager_header() + ansi_text;
  bool written = true;
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bool ok = false;
  if (written) {
    try {
      runner(path);
      ok = true;
    } catch (const std::exception&) {
      ok = false;
    } catch (...) {
      ::unlink(path.c_str());
      throw;
    }
  }
  ::unlink(path.c_str());
  return ok;
}

void run_less_pager(const std::optional<std::vector<std::string>>& pager_cmd, const std::optional<std::string>& less_path,
                    const std::string& tmp_path) {
  std::vector<std::string> argv;
  if (pager_cmd && !pager_cmd->empty()) {
    argv = *pager_cmd;
  } else {
    if (!less_path) throw base::FileNotFoundError("less command not found");
    argv.push_back(*less_path);
    const char* less = std::getenv("LESS");
    std::istringstream words(less ? less : "-RS");
    for (std::string w; words >> w;) argv.push_back(w);
  }
  argv.push_back(tmp_path);
  run_and_wait(argv);
}

void run_more_pager(const std::string& tmp_path) {
  const auto more = which("more");
  if (!more) throw base::FileNotFoundError("more command not found");
  run_and_wait({*more, tmp_path});
}

}  // namespace pager_detail

bool should_page_output(int row_count, bool is_tty) {
  std::string mode = mode_override().value_or(std::string(PAGER_MODE));
  if (mode.empty()) mode = "auto";
  mode = lower(mode);
  if (mode == "0" || mode == "off" || mode == "false") return false;
  if (mode == "1" || mode == "on" || mode == "true") return is_tty;
  try {
    int term_h = pager_console().height();
    if (term_h <= 0) term_h = 24;
    return is_tty && (row_count + 5) >= term_h * 0.5;
  } catch (const std::exception&) {
    return is_tty;
  }
}

std::string render_ansi(const console::Renderable& renderable) {
  console::Console& source = pager_console();
  int width = source.width();
  if (width <= 0) width = 100;
  auto colors = source.color_system();
  if (colors == console::ColorSystem::none) colors = console::detect_color_system();
  if (colors == console::ColorSystem::none) colors = console::ColorSystem::standard;
  auto capture = console::Console::capture(width, colors, true);
  capture->print(renderable);
  return capture->captured();
}

bool page_with_system_pager(const std::string& ansi_text) {
  using namespace pager_detail;
  if (!should_use_pager()) return false;
  const auto [pager_cmd, less_path] = resolve_pager_command();
  if (pager_cmd || less_path) {
    return run_pager_with_temp_file(
        [&, cmd = pager_cmd, less = less_path](const std::string& path) { run_less_pager(cmd, less, path); },
        ansi_text);
  }
  return run_pager_with_temp_file(run_more_pager, ansi_text);
}

}  // namespace rovid_uve::cli
