#include "rovid_uve/cli/account_store_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/cli/account_store.hpp"

namespace rovid_uve::cli::detail {
namespace fs = std::filesystem;

std::string os_error_text(int err, const fs::path& path) {
  return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": " + base::py_repr(path.string());
}

void raise_os_error(int err, const fs::path& path) {
  const std::string message = os_error_text(err, path);
  switch (err) {
    case ENOENT: throw base::FileNotFoundError(message);
    case EEXIST: throw base::FileExistsError(message);
    case EACCES:
    case EPERM: throw base::PermissionError(message);
    case EISDIR: throw base::IsADirectoryError(message);
    case ENOTDIR: throw base::NotADirectoryError(message);
    default: throw base::OSError(message);
  }
}

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A folder that holds nothing but the store's own files (or nothing at all)
// is the store's, and is kept private.
bool holds_only_store_files(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != "auth.json" && !name.starts_with("config.yaml")) return false;
  }
  return !ec;
}

void narrow_existing(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0 || (st.st_mode & S_ISVTX)) return;
  if (const auto home = base::env::get("HOME"); home && !home->empty() && same_folder(dir, *home)) return;
  if (dir.filename() != ".zid" && !holds_only_store_files(dir)) return;
  ::chmod(dir.c_str(), 0700);  // best effort: the file itself is 0600 either way
}

}  // namespace

void make_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask
    return;
  }
  const int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    narrow_existing(dir);
    return;
  }
  raise_os_error(err, dir);
}

void ensure_private_dir(const fs::path& dir) {
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) make_private_dir(*it);
  if (missing.empty()) narrow_existing(dir);
}

ConfigLock::ConfigLock(const fs::path& lock_file) {
  fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) raise_os_error(errno, lock_file);
  if (!LOCKING_SUPPORTED) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    base::OSError cause(os_error_text(err, lock_file));
    throw AccountStoreError("Failed to acquire lock on config file: " + cause.message(),
                            std::make_exception_ptr(cause));
  }
  locked_ = true;
}

ConfigLock::~ConfigLock() {
  if (fd_ < 0) return;
  if (locked_) ::flock(fd_, LOCK_UN);  // failures ignored; closing releases it too
  ::close(fd_);
}

std::optional<std::string> read_config_bytes(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    raise_os_error(errno, file);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    raise_os_error(EISDIR, file);
  }
  std::string data;
  char buf[65536];
  while (data.size() <= kMaxConfigBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      raise_os_error(err, file);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

base::Json parse_config(const std::optional<std::string>& bytes, const fs::path& file) {
  if (!bytes) return base::Json::object();
  if (bytes->size() > kMaxConfigBytes) {
    throw AccountStoreError("Failed to parse config file: " + base::py_repr(file.string()) +
                            " is larger than " + std::to_string(kMaxConfigBytes >> 20) + " MiB");
  }
  base::Json value;
  try {
    value = base::yaml_loads(*bytes, file.string());
  } catch (const base::Exception& error) {
    // Syntax errors, and values no type can hold (a 30th of February).
    throw AccountStoreError("Failed to parse config file: " + error.message(), std::current_exception());
  }
  if (!base::py_truthy(value)) return base::Json::object();
  if (!value.is_object()) {
    throw AccountStoreError("Failed to parse config file: " + base::py_repr(file.string()) +
                            " holds a " + base::py_type_name(value) + ", not a mapping");
  }
  return value;
}

std::function<void(const fs::path&)>& before_rename_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

namespace {

void remove_stale_temporaries(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".tmp";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) ::unlink(it->path().c_str());
  }
}

void write_all(int fd, std::string_view bytes, const fs::path& tmp) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_os_error(errno, tmp);
    }
    written += static_cast<std::size_t>(n);
  }
}

void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is done; a folder that cannot be flushed changes nothing
  ::close(fd);
}

}  // namespace

void write_config_locked(const fs::path& file, const base::Json& config, const base::YamlDumpOptions& options) {
  remove_stale_temporaries(file);
  std::string tmp_name = file.string() + ".tmp.XXXXXX";
  int fd = -1;
  bool created = false;
  try {
    const std::string text = base::yaml_dumps(config, options);
    fd = ::mkostemp(tmp_name.data(), O_CLOEXEC);  // exclusive, 0600
    if (fd < 0) raise_os_error(errno, file.string() + ".tmp");
    created = true;
    const fs::path tmp(tmp_name);
    if (::fchmod(fd, 0600) != 0) raise_os_error(errno, tmp);
    write_all(fd, text, tmp);
    if (::fsync(fd) != 0) raise_os_error(errno, tmp);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) raise_os_error(errno, tmp);
    if (const auto& hook = before_rename_hook()) hook(tmp);
    if (::rename(tmp.c_str(), file.c_str()) != 0) raise_os_error(errno, file);
  } catch (const base::Exception& error) {
    if (fd >= 0) ::close(fd);
    if (created) ::unlink(tmp_name.c_str());
    throw AccountStoreError("Failed to save config file: " + error.message(), std::current_exception());
  }
  sync_folder(file.parent_path());
  ::chmod(file.c_str(), 0600);  // a failure here leaves a saved file
}

}  // namespace rovid_uve::cli::detail
