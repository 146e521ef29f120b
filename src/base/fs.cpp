#include "base/fs.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace base::fs {
namespace {

[[noreturn]] void raise_os_error(int err, const std::filesystem::path& path) {
  const std::string message =
      "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": " + py_repr(path.string());
  switch (err) {
    case ENOENT: throw FileNotFoundError(message);
    case EEXIST: throw FileExistsError(message);
    case EACCES:
    case EPERM: throw PermissionError(message);
    case EISDIR: throw IsADirectoryError(message);
    case ENOTDIR: throw NotADirectoryError(message);
    default: throw OSError(message);
  }
}

std::string unique_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) s += kAlphabet[rng() % 36];
  return s;
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_os_error(errno, path);
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    raise_os_error(EISDIR, path);
  }
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      raise_os_error(err, path);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::optional<unsigned> mode) {
  const auto tmp = std::filesystem::path(path.string() + ".tmp." + unique_suffix());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        mode ? static_cast<mode_t>(*mode) : 0666);
  if (fd < 0) raise_os_error(errno, path);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    raise_os_error(err, path);
  };
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) fail(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    raise_os_error(err, path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    raise_os_error(err, path);
  }
}

std::string normal_path_text(std::string_view path) {
  std::string out;
  if (path.starts_with("//") && !path.starts_with("///")) {
    out = "//";
  } else if (path.starts_with('/')) {
    out = "/";
  }
  const std::size_t root = out.size();
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") {
      if (out.size() > root) out += '/';
      out += part;
    }
    pos = end + 1;
  }
  return out.empty() ? std::string(".") : out;
}

namespace {

std::optional<std::string> home_of(const std::string& user) {
  if (user.empty()) {
    if (const auto home = env::get("HOME")) return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      return std::string(pw->pw_dir);
    }
    return std::nullopt;
  }
  if (const passwd* pw = ::getpwnam(user.c_str()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path expand_user(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::filesystem::path(path);
  const auto slash = path.find('/');
  const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  auto home = home_of(user);
  if (!home) throw RuntimeError("Could not determine home directory.");
  while (home->size() > 1 && home->back() == '/') home->pop_back();
  if (home->empty()) home = "/";
  if (slash == std::string_view::npos) return std::filesystem::path(*home);
  return std::filesystem::path(*home) / std::filesystem::path(path.substr(slash + 1));
}

}  // namespace base::fs
