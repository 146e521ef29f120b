// A scratch configuration folder for one test: CONFIG_DIR and CONFIG_FILE
// point into it while the object lives, so the process-wide account store
// and the plain loader and saver work there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/scoped_override.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/cli/config.hpp"
#include "support/temp_dir.hpp"

namespace zid_test {

class ScratchConfig {
 public:
  ScratchConfig()
      : dir_("zid-accounts"),
        paths_(rovid_uve::cli::config_paths(),
               rovid_uve::cli::ConfigPaths{dir_.path() / "cfg", dir_.path() / "cfg" / "config.yaml"}) {}

  const std::filesystem::path& dir() const { return rovid_uve::cli::CONFIG_DIR(); }
  const std::filesystem::path& file() const { return rovid_uve::cli::CONFIG_FILE(); }
  const std::filesystem::path& root() const { return dir_.path(); }

  // Writes the configuration file as it is given (the folder is created).
  void write(const std::string& text) const { write(file(), text); }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    base::fs::write_file_atomic(path, text);
  }
  std::string text() const { return base::fs::read_file(file()); }
  base::Json yaml() const { return base::yaml_loads(text()); }

 private:
  TempDir dir_;
  base::ScopedOverride<rovid_uve::cli::ConfigPaths> paths_;
};

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// Names in the folder that begin with `prefix`.
inline int count_with_prefix(const std::filesystem::path& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(prefix)) ++n;
  return n;
}

}  // namespace zid_test
