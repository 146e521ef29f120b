// A scratch folder for one test: created fresh under the system's temporary
// folder and removed with everything in it when the object goes away.
//
// Header-only on purpose: the base layer's test program does not link the
// shared test support library.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zid_test {

class TempDir {
 public:
  // Creates <temp>/<label>-<pid>-<counter>-<random>. The folder is new: a name
  // that already exists (a leftover of an earlier run, say) is never reused.
  // path() is canonical, so it compares equal to paths the code under test
  // resolves through symlinks.
  explicit TempDir(std::string_view label = "zid-test") {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = std::string(label) + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + "-" + hex(random());
      std::filesystem::path candidate = base / name;
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(candidate, ec);
        path_ = ec ? std::move(candidate) : std::move(resolved);
        return;
      }
      if (ec && ec != std::errc::file_exists) {
        throw std::filesystem::filesystem_error("cannot create temporary folder", candidate, ec);
      }
    }
    throw std::runtime_error("cannot find a free temporary folder name under " + base.string());
  }

  ~TempDir() {
    std::error_code ec;  // removal problems are ignored; a destructor must not throw
    std::filesystem::remove_all(path_, ec);
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  static std::string hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (char& c : out) {
      c = kDigits[value & 0xf];
      value >>= 4;
    }
    return out;
  }

  std::filesystem::path path_;
};

}  // namespace zid_test
