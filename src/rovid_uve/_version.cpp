#include "rovid_uve/_version.hpp"

#include "rovid_uve/detail/version.hpp"

#include <system_error>
#include <toml++/toml.h>

#include "base/fs.hpp"

#ifndef ROVID_UVE_VERSION
#define ROVID_UVE_VERSION ""
#endif

namespace rovid_uve {
namespace version_resolution {
namespace {

// A value counts as empty the way the project file's readers treat it: the
// empty text, false, zero, an empty array or table.
bool is_empty(const toml::node* node) {
  if (!node) return true;
  if (auto s = node->as_string()) return s->get().empty();
  if (auto b = node->as_boolean()) return !b->get();
  if (auto i = node->as_integer()) return i->get() == 0;
  if (auto f = node->as_floating_point()) return f->get() == 0.0;
  if (auto a = node->as_array()) return a->empty();
  if (auto t = node->as_table()) return t->empty();
  return false;
}

std::optional<std::string> read_project_version(const std::filesystem::path& file) {
  const std::string text = base::fs::read_file(file);
  toml::table doc = toml::parse(text);  // throws on invalid TOML (or invalid UTF-8)

  const toml::node* candidate = nullptr;
  if (const toml::node* project = doc.get("project")) {
    const toml::table* table = project->as_table();
    if (!table) return std::nullopt;  // a project that is not a table hides poetry
    candidate = table->get("version");
  }
  if (is_empty(candidate)) {
    candidate = nullptr;
    if (const toml::node* tool = doc.get("tool")) {
      const toml::table* tool_table = tool->as_table();
      if (!tool_table) return std::nullopt;
      if (const toml::node* poetry = tool_table->get("poetry")) {
        const toml::table* poetry_table = poetry->as_table();
        if (!poetry_table) return std::nullopt;
        candidate = poetry_table->get("version");
      }
    }
  }
  if (candidate) {
    if (auto s = candidate->as_string(); s && !s->get().empty()) return s->get();
  }
  return std::nullopt;
}

}  // namespace

Sources default_sources() {
  Sources sources;
  sources.installed = []() -> std::optional<std::string> {
    std::string baked = ROVID_UVE_VERSION;
    if (baked.empty()) return std::nullopt;
    return baked;
  };
  std::error_code ec;
  sources.module_file = std::filesystem::read_symlink("/proc/self/exe", ec);
  return sources;
}

std::optional<std::string> try_get_installed_version(const Sources& sources) {
  if (!sources.installed) return std::nullopt;
  return sources.installed();
}

std::optional<std::string> try_get_dev_version(const Sources& sources) {
  if (!sources.toml_reader) return std::nullopt;
  try {
    std::error_code ec;
    auto module_file = std::filesystem::weakly_canonical(std::filesystem::absolute(sources.module_file), ec);
    if (ec) return std::nullopt;
    const auto root = module_file.parent_path().parent_path();
    const auto candidate = root / kProjectFileName;
    if (!std::filesystem::is_regular_file(candidate, ec)) return std::nullopt;
    return read_project_version(candidate);
  } catch (...) {
    return std::nullopt;
  }
}

std::string get_version(const Sources& sources) {
  if (auto installed = try_get_installed_version(sources); installed && !installed->empty()) {
    return *installed;
  }
  if (auto dev = try_get_dev_version(sources); dev && !dev->empty()) return *dev;
  return std::string(kFallbackVersion);
}

}  // namespace version_resolution

const std::string& version() {
  static const std::string resolved =
      version_resolution::get_version(version_resolution::default_sources());
  return resolved;
}

}  // namespace rovid_uve
