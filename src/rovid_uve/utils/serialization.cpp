#include "rovid_uve/utils/serialization.hpp"
#include "rovid_uve/utils/detail/serialization_internal.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/ascii.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace {

bool contains(const std::vector<std::string_view>& set, std::string_view key) {
  return std::find(set.begin(), set.end(), key) != set.end();
}

}  // namespace

std::string read_text_file(const std::filesystem::path& path) {
  const std::string bytes = base::fs::read_file(path);
  base::pytext::check_utf8(bytes);
  return base::pytext::normalize_newlines(bytes);
}

namespace {

bool is_yaml_suffix(const std::string& lowered) { return lowered == ".yaml" || lowered == ".yml"; }

std::string join_paragraphs(const base::Json& items) {
  std::string out;
  std::size_t index = 0;
  for (const auto& item : items) {
    if (!item.is_string()) {
      throw base::TypeError("sequence item " + std::to_string(index) + ": expected str instance, " +
                            base::py_type_name(item) + " found");
    }
    if (index) out += "\n\n";
    out += item.get_ref<const std::string&>();
    ++index;
  }
  return out;
}

// The file a write to `path` lands in: symbolic links are followed (a
// dangling one to the file it names), so that they stay links.
std::filesystem::path write_target(std::filesystem::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

// Writes a file atomically, keeping the permission bits of a file it replaces.
void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path target = write_target(path);
  std::optional<unsigned> mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  base::fs::write_file_atomic(target, bytes, mode);
}

std::mutex& auth_mutex() {
  static std::mutex m;
  return m;
}
PrepareAuthenticationExport& auth_slot() {
  static PrepareAuthenticationExport fn;
  return fn;
}

}  // namespace

base::Json parse_json_text(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    throw JSONDecodeError("Unexpected UTF-8 BOM (decode using utf-8-sig)", 1, 1, 0);
  }
  return base::loads(text);
}

std::string path_suffix(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty()) name = path.parent_path().filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

base::Json read_json(const std::filesystem::path& file_path) {
  return parse_json_text(read_text_file(file_path));
}

void write_json(const std::filesystem::path& file_path, const base::Json& data, int indent) {
  write_bytes(file_path, base::dumps(data, {.indent = indent}));
}

base::Json read_yaml(const std::filesystem::path& file_path) {
  base::Json data = base::yaml_loads(read_text_file(file_path), file_path.string());
  if (!data.is_object()) return data;
  if (data.contains("instruction_lines") && data["instruction_lines"].is_array()) {
    std::string joined = join_paragraphs(data["instruction_lines"]);
    data["instruction"] = std::move(joined);
    data.erase("instruction_lines");
  }
  if (data.contains("instruction") && data["instruction"].is_array()) {
    data["instruction"] = join_paragraphs(data["instruction"]);
  }
  return data;
}

void write_yaml(const std::filesystem::path& file_path, const base::Json& data) {
  base::YamlDumpOptions options;
  std::string text;
  if (data.is_object() && data.contains("instruction") && base::py_truthy(data.at("instruction"))) {
    base::Json copy = data;
    copy["instruction"] = pytext::text_form(data.at("instruction"));
    options.literal_paths.push_back("/instruction");
    text = base::yaml_dumps(copy, options);
  } else {
    text = base::yaml_dumps(data, options);
  }
  write_bytes(file_path, text);
}

base::Json load_resource_from_file(const std::filesystem::path& file_path) {
  const std::string suffix = path_suffix(file_path);
  const std::string lowered = base::ascii::lower(suffix);
  if (is_yaml_suffix(lowered)) return read_yaml(file_path);
  if (lowered == ".json") return read_json(file_path);
  throw base::ValueError("Unsupported file format: " + suffix +
                         ". Only JSON and YAML files are supported.");
}

void write_resource_export(const std::filesystem::path& file_path, const base::Json& data,
                           std::string_view format) {
  if (pytext::lower(format) == "yaml" || is_yaml_suffix(base::ascii::lower(path_suffix(file_path)))) {
    write_yaml(file_path, data);
  } else {
    write_json(file_path, data);
  }
}

base::Json validate_json_string(std::string_view json_str) {
  try {
    return parse_json_text(json_str);
  } catch (const JSONDecodeError& e) {
    throw base::ValueError("Invalid JSON: " + std::string(e.what()), std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// Export collection

std::optional<AttributeMap> _coerce_resource_to_mapping(const ObjectView& resource) {
  for (auto name : kPreferredMappers) {
    std::optional<Attribute> attr;
    try {
      attr = resource.get_attribute(name);
    } catch (const base::AttributeError&) {
      continue;
    }
    if (!attr || !attr->callable()) continue;
    base::Json result;
    try {
      result = attr->call();
    } catch (const std::exception&) {
      continue;
    }
    if (!result.is_object()) continue;
    AttributeMap map;
    for (auto it = result.begin(); it != result.end(); ++it)
      map.emplace_back(it.key(), Attribute::of(it.value()));
    return map;
  }
  try {
    if (auto stored = resource.instance_attributes()) return *stored;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::vector<std::string> _iter_public_attribute_names(const ObjectView& resource) {
  std::vector<std::string> names;
  auto collect = [&](const std::vector<std::string>& candidates) {
    for (const auto& c : candidates)
      if (std::find(names.begin(), names.end(), c) == names.end()) names.push_back(c);
  };
  // The stored attributes (errors ignored), the declared fields and the
  // declared slots (errors propagate).
  try {
    if (auto stored = resource.instance_attributes(); stored && !stored->empty()) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : *stored) keys.push_back(k);
      collect(keys);
    }
  } catch (const std::exception&) {
  }
  collect(resource.declared_fields());
  collect(resource.declared_slots());
  if (names.empty()) {
    try {
      std::vector<std::string> listing;
      for (auto& n : resource.attribute_listing())
        if (n.rfind("__", 0) != 0) listing.push_back(n);
      collect(listing);
    } catch (const std::exception&) {
    }
  }
  return names;
}

Attribute _safe_getattr(const ObjectView& resource, std::string_view name) {
  try {
    auto attr = resource.get_attribute(name);
    if (attr) return *attr;
  } catch (const std::exception&) {
  }
  return Attribute::of(nullptr);
}

bool _should_include_attribute(std::string_view key, const Attribute& value) {
  if (contains(kExcludedAttrs, key) || contains(kExcludedNames, key)) return false;
  if (!key.empty() && key.front() == '_') return false;
  if (value.callable()) return false;
  return true;
}

base::Json _clean_agent_export_data(const base::Json& agent_data) {
  base::Json data = agent_data;
  if (!data.is_object() || !data.contains("agent_config") || !data["agent_config"].is_object()) {
    return data;
  }
  base::Json& config = data["agent_config"];
  if (config.contains("timeout_seconds")) {
    base::Json timeout = config["timeout_seconds"];
    config.erase("timeout_seconds");
    if (!timeout.is_null()) data["timeout"] = std::move(timeout);
  }
  // `data` may have grown; take the reference again.
  base::Json& cfg = data["agent_config"];
  if (cfg.contains("filesystem") && cfg["filesystem"].is_object()) {
    cfg["filesystem"].erase("secret_env");
  }
  return data;
}

namespace {
base::Json collect_from(const AttributeMap& candidates) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : candidates) {
    if (_should_include_attribute(key, value)) out[key] = value.value;
  }
  return out;
}
}  // namespace

base::Json collect_attributes_for_export(const ObjectView& resource) {
  AttributeMap candidates;
  if (auto mapping = _coerce_resource_to_mapping(resource)) {
    candidates = std::move(*mapping);
  } else {
    for (const auto& name : _iter_public_attribute_names(resource))
      candidates.emplace_back(name, _safe_getattr(resource, name));
  }
  base::Json out = collect_from(candidates);
  if (resource.class_name() == "Agent") out = _clean_agent_export_data(out);
  return out;
}

base::Json collect_attributes_for_export(const base::Json& resource) {
  AttributeMap candidates;
  if (resource.is_object()) {
    for (auto it = resource.begin(); it != resource.end(); ++it)
      candidates.emplace_back(it.key(), Attribute::of(it.value()));
  } else if (resource.is_boolean() || resource.is_number_integer()) {
    // Integers answer to their numeric attributes.
    const base::Json v = resource.is_boolean() ? base::Json(resource.get<bool>() ? 1 : 0) : resource;
    candidates = {{"denominator", Attribute::of(1)}, {"imag", Attribute::of(0)},
                  {"numerator", Attribute::of(v)}, {"real", Attribute::of(v)}};
  } else if (resource.is_number_float()) {
    candidates = {{"imag", Attribute::of(0.0)}, {"real", Attribute::of(resource)}};
  }
  return collect_from(candidates);
}

base::Json strip_empty_fields(const base::Json& data) {
  if (!data.is_object()) return data;
  base::Json out = base::Json::object();
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it.value().is_null()) continue;
    if (it.value().is_object()) {
      base::Json cleaned = strip_empty_fields(it.value());
      if (!cleaned.empty()) out[it.key()] = std::move(cleaned);
      continue;
    }
    out[it.key()] = it.value();
  }
  return out;
}

PrepareAuthenticationExport set_prepare_authentication_export(PrepareAuthenticationExport fn) {
  std::lock_guard lock(auth_mutex());
  auto previous = std::move(auth_slot());
  auth_slot() = std::move(fn);
  return previous;
}

base::Json build_mcp_export_payload(const base::Json& mcp_dump, const McpExportOptions& options) {
  PrepareAuthenticationExport prepare;
  {
    std::lock_guard lock(auth_mutex());
    prepare = auth_slot();
  }
  if (!prepare) {
    throw base::ImportError("cannot import name 'prepare_authentication_export': the credentials code is not loaded");
  }
  base::Json payload = base::Json::object();
  if (mcp_dump.is_object()) {
    for (auto it = mcp_dump.begin(); it != mcp_dump.end(); ++it)
      if (!it.value().is_null()) payload[it.key()] = it.value();
  }
  payload.erase("_client");
  if (payload.contains("metadata") && !base::py_truthy(payload["metadata"])) payload.erase("metadata");
  if (payload.contains("authentication")) {
    base::Json prepared = prepare(payload["authentication"], options.prompt_for_secrets,
                                  options.placeholder, options.console);
    if (base::py_truthy(prepared)) {
      payload["authentication"] = std::move(prepared);
    } else {
      payload.erase("authentication");
    }
  }
  return strip_empty_fields(payload);
}

}  // namespace rovid_uve
