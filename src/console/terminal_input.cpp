#include "console/terminal_input.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace console {

namespace {

std::atomic<unsigned> g_resizes{0};

extern "C" void on_winch(int) { g_resizes.fetch_add(1, std::memory_order_relaxed); }

Key make(Key::Kind kind, std::string text = {}) { return Key{kind, std::move(text)}; }

Key control_key(unsigned char b) {
  switch (b) {
    case '\r':
    case '\n': return make(Key::Kind::enter);
    case '\t': return make(Key::Kind::tab);
    case 0x7f:
    case 0x08: return make(Key::Kind::backspace);
    case 0x03: return make(Key::Kind::ctrl_c);
    case 0x04: return make(Key::Kind::ctrl_d);
    default:
      if (b >= 1 && b <= 26) return make(Key::Kind::ctrl, std::string(1, static_cast<char>('a' + b - 1)));
      return make(Key::Kind::unknown);
  }
}

// The key of a CSI or SS3 sequence body ("A", "3~", "1;5C").
Key sequence_key(std::string_view body) {
  if (body.empty()) return make(Key::Kind::unknown);
  switch (body.back()) {
    case 'A': return make(Key::Kind::up);
    case 'B': return make(Key::Kind::down);
    case 'C': return make(Key::Kind::right);
    case 'D': return make(Key::Kind::left);
    case 'H': return make(Key::Kind::home);
    case 'F': return make(Key::Kind::end);
    case '~': {
      const std::string_view num = body.substr(0, body.find_first_of(";~"));
      if (num == "1" || num == "7") return make(Key::Kind::home);
      if (num == "4" || num == "8") return make(Key::Kind::end);
      if (num == "2") return make(Key::Kind::insert);
      if (num == "3") return make(Key::Kind::delete_key);
      if (num == "5") return make(Key::Kind::page_up);
      if (num == "6") return make(Key::Kind::page_down);
      return make(Key::Kind::unknown);
    }
    default: return make(Key::Kind::unknown);
  }
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

TerminalMode::TerminalMode(int fd, Kind kind) : fd_(fd), kind_(kind) {
  if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &saved_) != 0) return;
  termios mode = saved_;
  int when = TCSANOW;
  switch (kind) {
    case Kind::raw:
      mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
      mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      break;
    case Kind::no_echo:
      mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
      break;
    case Kind::cbreak:
      mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      when = TCSAFLUSH;
      break;
  }
  active_ = ::tcsetattr(fd, when, &mode) == 0;
  // A failed change may have been applied in part.
  if (!active_) ::tcsetattr(fd, TCSANOW, &saved_);
}

TerminalMode::~TerminalMode() {
  if (active_) ::tcsetattr(fd_, kind_ == Kind::cbreak ? TCSADRAIN : TCSANOW, &saved_);
}

ResizeWatcher::ResizeWatcher() : seen_(g_resizes.load()) {
  struct sigaction action {};
  action.sa_handler = on_winch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous_);
}

ResizeWatcher::~ResizeWatcher() { ::sigaction(SIGWINCH, &previous_, nullptr); }

bool ResizeWatcher::take_resize() {
  const unsigned now = g_resizes.load();
  const bool changed = now != seen_;
  seen_ = now;
  return changed;
}

std::optional<unsigned char> KeyReader::next_byte(int timeout_ms) {
  if (!pending_.empty()) {
    const unsigned char b = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return b;
  }
  if (bytes_) {
    if (bytes_->empty()) {
      eof_ = true;
      return std::nullopt;
    }
    const unsigned char b = static_cast<unsigned char>(bytes_->front());
    bytes_->remove_prefix(1);
    return b;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (rc == 0) return std::nullopt;
    unsigned char b = 0;
    const ssize_t n = ::read(fd_, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      return std::nullopt;
    }
    return b;
  }
}

Key KeyReader::decode_escape() {
  const auto second = next_byte(esc_timeout_ms_);
  if (!second) return make(Key::Kind::escape);
  if (*second != '[' && *second != 'O') {
    // Alt+key: reported as the key itself.
    pending_.insert(pending_.begin(), static_cast<char>(*second));
    return make(Key::Kind::escape);
  }
  std::string body;
  for (int i = 0; i < 16; ++i) {
    const auto b = next_byte(esc_timeout_ms_);
    if (!b) break;
    body.push_back(static_cast<char>(*b));
    if (*b >= 0x40 && *b <= 0x7e) break;
  }
  return sequence_key(body);
}

Key KeyReader::read(int timeout_ms) {
  if (eof_) return make(Key::Kind::eof);
  const auto first = next_byte(timeout_ms);
  if (!first) return make(eof_ ? Key::Kind::eof : Key::Kind::timeout);
  const unsigned char b = *first;
  if (b == 0x1b) return decode_escape();
  if (b < 0x20 || b == 0x7f) return control_key(b);
  std::string text(1, static_cast<char>(b));
  for (std::size_t i = 1, n = utf8_length(b); i < n; ++i) {
    const auto more = next_byte(esc_timeout_ms_);
    if (!more) break;
    text.push_back(static_cast<char>(*more));
  }
  return make(Key::Kind::text, std::move(text));
}

std::vector<Key> decode_keys(std::string_view bytes) {
  std::vector<Key> keys;
  KeyReader reader(bytes);
  for (;;) {
    Key key = reader.read();
    if (key.kind == Key::Kind::eof) break;
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace console
