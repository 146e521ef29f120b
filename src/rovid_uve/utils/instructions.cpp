#include "rovid_uve/utils/instructions.hpp"
#include "rovid_uve/utils/detail/instructions_internal.hpp"


#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/serialization.hpp"

namespace rovid_uve {
namespace {

namespace fs = std::filesystem;

// Absolute, "." and ".." removed, links followed as far as the path exists.
// A path whose links cannot be followed (a loop, an unreadable folder) is
// taken as written; it cannot be opened either.
fs::path resolve(const fs::path& path) {
  const fs::path absolute = path.is_absolute() ? path : fs::current_path() / path;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return (ec ? absolute : resolved).lexically_normal();
}

bool is_within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

std::string strip_trailing_separator(fs::path p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

fs::path _resolve_instructions_path(std::string_view instructions_path,
                                    const std::optional<fs::path>& base_path) {
  const fs::path raw = base::fs::expand_user(instructions_path);
  // An absolute path, also one made absolute by "~", names its file
  // outright: the base folder only confines relative paths.
  if (raw.is_absolute()) return fs::path(strip_trailing_separator(resolve(raw)));
  std::optional<fs::path> base;
  if (base_path) base = resolve(*base_path);
  std::string_view relative = instructions_path;
  if (relative.substr(0, 2) == "./") relative.remove_prefix(2);
  const fs::path resolved =
      fs::path(strip_trailing_separator(resolve((base ? *base : fs::current_path()) / fs::path(relative))));
  // Compared after resolution, so neither ".." nor a link inside the base
  // can lead out of it.
  if (base && !is_within(resolved, *base)) {
    throw base::ValueError("Resolved instructions path escapes base path: " + resolved.string());
  }
  return resolved;
}

std::string _substitute_variables(std::string template_text, const base::Json& variables) {
  if (!variables.is_object()) return template_text;
  for (auto it = variables.begin(); it != variables.end(); ++it) {
    if (!it.value().is_string()) {
      throw base::TypeError("replace() argument 2 must be str, not " + base::py_type_name(it.value()));
    }
    const std::string placeholder = "{{" + it.key() + "}}";
    const std::string& value = it.value().get_ref<const std::string&>();
    std::string out;
    std::size_t start = 0;
    for (auto pos = template_text.find(placeholder); pos != std::string::npos;
         pos = template_text.find(placeholder, start)) {
      out.append(template_text, start, pos - start);
      out += value;
      start = pos + placeholder.size();
    }
    out.append(template_text, start, std::string::npos);
    template_text = std::move(out);
  }
  return template_text;
}

std::string load_instruction_from_file(std::string_view instructions_path, const base::Json& variables,
                                       const std::optional<fs::path>& base_path) {
  const fs::path path = _resolve_instructions_path(instructions_path, base_path);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    throw base::FileNotFoundError("Instructions file not found: " + path.string());
  }
  std::string text = read_text_file(path);
  if (variables.is_object() && !variables.empty()) text = _substitute_variables(std::move(text), variables);
  return text;
}

}  // namespace rovid_uve
