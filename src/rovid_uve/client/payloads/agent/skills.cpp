// Skill entries of the agent bodies: remote tree URLs and uploaded file
// sets, validated, normalised and deduplicated in input order.
#include <algorithm>
#include <map>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/client/payloads/agent/detail/requests_internal.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve::agent_requests {

namespace {

// A file entry's own keys, in the order in which their values make up its
// dedupe key.
constexpr auto kFileKeyOrder = std::to_array<std::string_view>(
    {"relative_path", "content_text", "sha256", "size_bytes", "media_type", "encoding"});

bool is_uploaded(const base::Json& entry) {
  if (!entry.is_object()) return false;
  const auto type = entry.find("type");
  return type != entry.end() && *type == "uploaded";
}

base::Json url_entry(std::string url) { return base::Json{{"url", std::move(url)}}; }

// "a/./b", "a\\b" and "a/b/" all give "a/b"; ".." removes the segment
// before it and stays when there is none; "" gives ".".
std::string normalize_posix_path(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

[[noreturn]] void bad_url() {
  throw base::ValueError("skills URL must be a supported GitHub tree URL such as https://" + std::string(kSkillHost) +
                         "/<owner>/<repo>/tree/<ref>/<skill-path>.");
}

}  // namespace

std::optional<SkillsInput> flatten_skills_input(const base::Json& skills) {
  if (skills.is_null()) return std::nullopt;
  if (skills.is_array()) return SkillsInput(skills.begin(), skills.end());
  return SkillsInput{RefItem(skills)};
}

void validate_remote_skill_url(std::string_view url) {
  const std::string text = url.find("://") != std::string_view::npos ? std::string(url) : "https://" + std::string(url);
  // scheme ":" ["//" authority] path ["?" query] ["#" fragment]
  std::string_view rest = text;
  std::string_view scheme;
  if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0 &&
                                         rest.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    scheme = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  std::string_view authority;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (!base::ascii::iequals(scheme, "https")) bad_url();
  if (authority != kSkillHost && authority != "www." + std::string(kSkillHost)) bad_url();
  std::vector<std::string_view> segments;
  std::string_view p = path;
  while (!p.empty()) {
    const auto slash = p.find('/');
    if (const auto seg = p.substr(0, slash); !seg.empty()) segments.push_back(seg);
    p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
  }
  if (segments.size() < 5 || segments[2] != "tree") bad_url();
}

base::Json normalize_uploaded_skill_file(const base::Json& file_payload, std::set<std::string>& seen_relative_paths) {
  base::Json out = base::Json::object();
  for (auto it = file_payload.begin(); it != file_payload.end(); ++it) {
    if (std::find(kFileKeyOrder.begin(), kFileKeyOrder.end(), it.key()) != kFileKeyOrder.end()) {
      out[it.key()] = it.value();
    }
  }
  const auto path = file_payload.find("relative_path");
  if (path == file_payload.end() || !path->is_string() || pytext::is_blank(path->get_ref<const std::string&>())) {
    throw base::ValueError("uploaded skill file must have a non-empty string 'relative_path'.");
  }
  const std::string normalized = normalize_posix_path(pytext::strip(path->get_ref<const std::string&>()));
  if (normalized.empty() || normalized == "." || normalized == ".." || normalized.front() == '/' ||
      normalized.rfind("../", 0) == 0) {
    throw base::ValueError("uploaded skill file relative_path is unsafe.");
  }
  if (seen_relative_paths.contains(normalized)) {
    throw base::ValueError("duplicate uploaded skill file relative_path: " + normalized);
  }
  const auto content = file_payload.find("content_text");
  if (content == file_payload.end() || !content->is_string()) {
    throw base::ValueError("uploaded skill file must have string 'content_text'.");
  }
  seen_relative_paths.insert(normalized);
  out["relative_path"] = normalized;
  return out;
}

base::Json normalize_uploaded_skill_entry(const base::Json& entry) {
  const auto raw_name = entry.find("name");
  const std::string name = raw_name == entry.end() || !base::py_truthy(*raw_name)
                               ? std::string()
                               : pytext::strip(pytext::text_form(*raw_name));
  if (name.empty()) throw base::ValueError("uploaded skill entries must include a non-empty 'name'.");
  const auto files = entry.find("files");
  if (files == entry.end() || !files->is_array() || files->empty()) {
    throw base::ValueError("uploaded skill entries must include a 'files' list.");
  }
  std::set<std::string> seen;
  base::Json normalized_files = base::Json::array();
  for (const auto& file : *files) {
    if (!file.is_object()) throw base::ValueError("uploaded skill files must be dicts.");
    normalized_files.push_back(normalize_uploaded_skill_file(file, seen));
  }
  base::Json out{{"type", "uploaded"}, {"name", name}, {"files", std::move(normalized_files)}};
  if (const auto root = entry.find("_local_root");
      root != entry.end() && root->is_string() && !root->get_ref<const std::string&>().empty()) {
    out["_local_root"] = *root;
  }
  return out;
}

base::Json normalize_skill_entry(const RefItem& entry) {
  if (const ObjectView* object = entry.object()) {
    const base::Json source = read_attribute(object, "source");
    if (source.is_string() && !pytext::is_blank(source.get_ref<const std::string&>())) {
      std::string url = pytext::strip(source.get_ref<const std::string&>());
      validate_remote_skill_url(url);
      return url_entry(std::move(url));
    }
    if (base::py_truthy(read_attribute(object, "local_root")) ||
        base::py_truthy(read_attribute(object, "local_root_path"))) {
      throw base::ValueError(
          "Local path-only skills are not deployable remotely. Use GitHub URL entries, "
          "Skill.from_github(...), or uploaded skill dicts.");
    }
  } else if (const base::Json& value = entry.value(); value.is_string()) {
    std::string url = pytext::strip(value.get_ref<const std::string&>());
    if (url.empty()) throw base::ValueError("skills URL cannot be empty.");
    validate_remote_skill_url(url);
    return url_entry(std::move(url));
  } else if (value.is_object()) {
    if (is_uploaded(value)) return normalize_uploaded_skill_entry(value);
    const auto url = value.find("url");
    if (url == value.end() || !url->is_string() || pytext::is_blank(url->get_ref<const std::string&>())) {
      throw base::ValueError("skills mapping entries must include a non-empty 'url' string.");
    }
    std::string trimmed = pytext::strip(url->get_ref<const std::string&>());
    validate_remote_skill_url(trimmed);
    return url_entry(std::move(trimmed));
  }
  throw base::ValueError(
      "skills entries must be URL strings, {'url': ...} objects, uploaded skill dicts, or Skill objects with "
      "source URL.");
}

std::tuple<std::string, base::Json, base::Json> uploaded_skill_dedupe_key(const base::Json& uploaded) {
  if (const auto root = uploaded.find("_local_root");
      root != uploaded.end() && root->is_string() && !root->get_ref<const std::string&>().empty()) {
    return {"local_root", *root, nullptr};
  }
  base::Json files = base::Json::array();
  if (const auto list = uploaded.find("files"); list != uploaded.end() && list->is_array()) {
    for (const auto& file : *list) {
      if (!file.is_object()) continue;
      base::Json values = base::Json::array();
      for (const auto key : kFileKeyOrder) {
        const auto v = file.find(std::string(key));
        values.push_back(v == file.end() ? base::Json(nullptr) : *v);
      }
      files.push_back(std::move(values));
    }
  }
  const auto name = uploaded.find("name");
  return {"payload", name == uploaded.end() ? base::Json(nullptr) : *name, std::move(files)};
}

std::optional<base::Json> normalize_skills(const std::optional<SkillsInput>& skills) {
  if (!skills) return std::nullopt;
  base::Json result = base::Json::array();
  std::set<std::string> seen_urls;
  std::set<std::string> seen_uploads;  // dedupe keys in their written form
  std::map<std::string, std::string> seen_uploaded_names;
  for (const RefItem& raw : *skills) {
    base::Json entry = normalize_skill_entry(raw);
    if (const auto url = entry.find("url"); url != entry.end()) {
      if (seen_urls.insert(url->get<std::string>()).second) result.push_back(std::move(entry));
      continue;
    }
    const auto [tag, first, second] = uploaded_skill_dedupe_key(entry);
    const std::string key = base::dumps(base::Json::array({tag, first, second}));
    if (seen_uploads.contains(key)) continue;
    const std::string name = pytext::text_form(entry["name"]);
    if (const auto known = seen_uploaded_names.find(name); known != seen_uploaded_names.end() && known->second != key) {
      throw base::ValueError("duplicate uploaded skill name is not supported: " + name);
    }
    seen_uploaded_names[name] = key;
    seen_uploads.insert(key);
    entry.erase("_local_root");
    result.push_back(std::move(entry));
  }
  return result;
}

void warn_filesystem_override_for_skills() {
  base::warnings::warn("Skills require filesystem support. Overriding agent_config['filesystem'] to True for remote "
                       "deployment.",
                       base::warnings::Category::User, 3);
}

base::Json enforce_filesystem_for_skills(const base::Json& agent_config, const std::optional<base::Json>& skills_payload) {
  if (!skills_payload || skills_payload->empty()) return agent_config;
  base::Json effective = agent_config.is_null() ? base::Json::object() : agent_config;
  const auto fs = effective.find("filesystem");
  if (fs != effective.end() && base::py_truthy(*fs)) return effective;
  if (fs != effective.end() && fs->is_boolean() && !fs->get<bool>()) {
    const bool has_uploaded = std::any_of(skills_payload->begin(), skills_payload->end(), is_uploaded);
    if (has_uploaded) {
      throw ValidationError("Uploaded path-based skills require filesystem support; remove filesystem=False.");
    }
    warn_filesystem_override_for_skills();
  }
  effective["filesystem"] = true;
  return effective;
}

std::optional<base::Json> extract_existing_skills(const ObjectView* current_agent) {
  const base::Json skills = read_attribute(current_agent, "skills");
  if (skills.is_null() || skills.is_binary() || !(skills.is_string() || skills.is_object() || skills.is_array())) {
    return std::nullopt;
  }
  try {
    return normalize_skills(flatten_skills_input(skills));
  } catch (const base::ValueError&) {
    return std::nullopt;
  }
}

}  // namespace rovid_uve::agent_requests
