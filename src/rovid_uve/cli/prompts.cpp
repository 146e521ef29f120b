#include "rovid_uve/cli/prompts.hpp"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

#include "base/ascii.hpp"
#include "base/fs.hpp"
#include "rovid_uve/cli/command/errors.hpp"

namespace rovid_uve::cli {

namespace {

struct Streams {
  std::shared_ptr<console::IOStreams> held;
  console::IOStreams* io;
  int fd;
};

Streams streams(const PromptOptions& options) {
  Streams s{nullptr, options.io, -1};
  if (!s.io) {
    s.held = console::process_io();
    s.io = s.held.get();
  }
  if (options.terminal_fd) {
    s.fd = *options.terminal_fd;
  } else if (!options.io && s.io->is_terminal(console::Stream::in) && ::isatty(0)) {
    s.fd = 0;
  }
  if (s.fd >= 0 && !::isatty(s.fd)) s.fd = -1;
  return s;
}

[[noreturn]] void abort_prompt(console::IOStreams& io) {
  io.out() << '\n' << std::flush;
  throw Abort();
}

// One answer typed on the terminal, keys read one at a time. The terminal
// leaves its echoing mode before the prompt shows, so keys typed ahead of
// the prompt are never echoed by the terminal itself.
std::string read_terminal_line(const Streams& s, std::string_view prompt, bool hidden) {
  console::TerminalMode mode(s.fd);
  console::ResizeWatcher resize;
  console::KeyReader keys(s.fd);
  std::string line;
  std::vector<std::size_t> sizes;  // bytes of each character typed
  std::ostream& out = s.io->out();
  out << prompt << std::flush;
  for (;;) {
    const console::Key key = keys.read();
    switch (key.kind) {
      case console::Key::Kind::enter:
        out << "\r\n" << std::flush;
        return line;
      case console::Key::Kind::ctrl_c:
      case console::Key::Kind::eof: abort_prompt(*s.io);
      case console::Key::Kind::ctrl_d:
        if (line.empty()) abort_prompt(*s.io);
        break;
      case console::Key::Kind::backspace:
        if (!sizes.empty()) {
          line.erase(line.size() - sizes.back());
          sizes.pop_back();
          if (!hidden) out << "\b \b" << std::flush;
        }
        break;
      case console::Key::Kind::text:
        line += key.text;
        sizes.push_back(key.text.size());
        if (!hidden) out << key.text << std::flush;
        break;
      default: break;
    }
  }
}

std::string read_answer(const Streams& s, std::string_view prompt, bool hidden = false) {
  if (s.fd >= 0) return read_terminal_line(s, prompt, hidden);
  s.io->out() << prompt << std::flush;
  std::string line;
  if (!std::getline(s.io->in(), line)) {
    s.io->in().clear();
    abort_prompt(*s.io);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (hidden) s.io->out() << '\n' << std::flush;
  return line;
}

std::string trimmed(std::string_view text) { return std::string(base::ascii::trim_view(text, " \t")); }

}  // namespace

bool confirm(std::string_view text, bool default_value, const PromptOptions& options) {
  const Streams s = streams(options);
  const std::string prompt = std::string(text) + (default_value ? " [Y/n]: " : " [y/N]: ");
  for (;;) {
    const std::string answer = base::ascii::lower(trimmed(read_answer(s, prompt)));
    if (answer.empty()) return default_value;
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
    s.io->out() << "Error: invalid input\n" << std::flush;
  }
}

std::string prompt_text(std::string_view text, const std::optional<std::string>& default_value,
                        const PromptOptions& options) {
  const Streams s = streams(options);
  const std::string prompt = std::string(text) + (default_value ? " [" + *default_value + "]" : "") + ": ";
  for (;;) {
    std::string answer = read_answer(s, prompt);
    if (!answer.empty()) return answer;
    if (default_value) return *default_value;
  }
}

std::string prompt_hidden(std::string_view text, const PromptOptions& options) {
  const Streams s = streams(options);
  for (;;) {
    std::string answer = read_answer(s, std::string(text) + ": ", true);
    if (!answer.empty()) return answer;
  }
}

std::string prompt_line(std::string_view prompt, bool hidden, const PromptOptions& options) {
  return read_answer(streams(options), prompt, hidden);
}

std::size_t prompt_choice(std::string_view text, const std::vector<std::string>& choices, std::size_t default_index,
                          const PromptOptions& options) {
  if (choices.empty()) throw base::ValueError("no choices to choose from");
  if (default_index >= choices.size()) default_index = 0;
  const Streams s = streams(options);
  for (std::size_t i = 0; i < choices.size(); ++i) s.io->out() << "  " << (i + 1) << ") " << choices[i] << '\n';
  for (;;) {
    const std::string answer =
        trimmed(read_answer(s, std::string(text) + " [" + std::to_string(default_index + 1) + "]: "));
    if (answer.empty()) return default_index;
    if (answer.size() <= 9 && answer.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t n = std::stoul(answer);
      if (n >= 1 && n <= choices.size()) return n - 1;
    }
    s.io->out() << "Error: " << answer << " is not a valid choice (1-" << choices.size() << ")\n" << std::flush;
  }
}

console::Key read_single_key(const PromptOptions& options) {
  const Streams s = streams(options);
  if (s.fd < 0) {
    char c = 0;
    if (!s.io->in().get(c)) abort_prompt(*s.io);
    return console::decode_keys(std::string(1, c)).at(0);
  }
  console::TerminalMode mode(s.fd);
  console::KeyReader keys(s.fd);
  const console::Key key = keys.read();
  if (key.kind == console::Key::Kind::ctrl_c || key.kind == console::Key::Kind::eof) abort_prompt(*s.io);
  return key;
}

std::string edit_in_editor(const std::string& text, std::string_view suffix) {
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  const std::string command = editor && *editor ? editor : "vi";
  std::string path = (std::filesystem::temp_directory_path() / "zid-edit-XXXXXX").string() + std::string(suffix);
  // mkstemps creates the file exclusively, readable by its owner only.
  const int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw CommandError(std::string("Could not create a temporary file: ") + std::strerror(errno));
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw CommandError(std::string("Could not write the temporary file: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The editor setting may carry options ("code --wait"): the shell splits
  // it, while the file name goes in as its own argument.
  const pid_t pid = ::fork();
  if (pid < 0) throw CommandError(std::string("Could not start the editor: ") + std::strerror(errno));
  if (pid == 0) {
    const std::string script = command + " \"$1\"";
    ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw CommandError(command + ": Editing failed");
  }
  return base::fs::read_file(path);
}

}  // namespace rovid_uve::cli
