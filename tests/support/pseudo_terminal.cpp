#include "support/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zid_test {

namespace {

// Reads from a descriptor, a chunk at a time.
class FdInBuf : public std::streambuf {
 public:
  explicit FdInBuf(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  char buffer_[256];
};

// Writes through to a descriptor.
class FdOutBuf : public std::streambuf {
 public:
  explicit FdOutBuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return write_all(&ch, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override { return write_all(s, n) ? n : 0; }

 private:
  bool write_all(const char* s, std::streamsize n) {
    while (n > 0) {
      const ssize_t w = ::write(fd_, s, static_cast<size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      s += w;
      n -= w;
    }
    return true;
  }
  int fd_;
};

}  // namespace

PseudoTerminal::PseudoTerminal(unsigned short rows, unsigned short cols) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (slave_ < 0) return;
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  ioctl(slave_, TIOCSWINSZ, &size);
  in_buf_ = std::make_unique<FdInBuf>(slave_);
  out_buf_ = std::make_unique<FdOutBuf>(slave_);
  in_ = std::make_unique<std::istream>(in_buf_.get());
  out_ = std::make_unique<std::ostream>(out_buf_.get());
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PseudoTerminal::type(std::string_view text) {
  while (!text.empty()) {
    const ssize_t w = ::write(master_, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text.remove_prefix(static_cast<size_t>(w));
  }
}

void PseudoTerminal::drain(int wait_ms) {
  pollfd p{master_, POLLIN, 0};
  char buffer[4096];
  while (::poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(n));
    wait_ms = 0;
  }
}

std::string PseudoTerminal::output() {
  drain(20);
  std::lock_guard lock(mutex_);
  return output_;
}

bool PseudoTerminal::wait_for_output(std::string_view text, double timeout) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  // Each look searches only what came since the last one (and the end of
  // what came before, where a match may begin), so a long output costs
  // linear time.
  std::size_t from = 0;
  while (true) {
    drain(10);
    {
      std::lock_guard lock(mutex_);
      if (output_.find(text, from) != std::string::npos) return true;
      from = output_.size() >= text.size() ? output_.size() - text.size() + 1 : 0;
    }
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

termios attributes(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return t;
}

bool same_attributes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace zid_test
