#include "rovid_uve/utils/rendering/formatting.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <vector>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/icons.hpp"

namespace rovid_uve {

namespace {

constexpr int kMaxRedactionDepth = 200;

class Pattern {
 public:
  Pattern(const char* pattern, bool caseless) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &offset,
                          nullptr);
  }
  ~Pattern() { pcre2_code_free(code_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Every leftmost non-overlapping match, replaced by what `replace` makes
  // of it. Text that is not valid UTF-8 throws.
  template <class F>
  std::string replace_all(std::string_view text, F replace) const {
    if (!code_) throw base::RuntimeError("pattern failed to compile");
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
    std::string out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
      const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, md, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        pcre2_match_data_free(md);
        throw base::ValueError("text cannot be searched for secrets");
      }
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      out.append(text.substr(pos, ov[0] - pos));
      out += replace(text.substr(ov[0], ov[1] - ov[0]));
      pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(md);
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const std::array<const Pattern*, 8>& secret_value_patterns() {
  static const Pattern p1("sk-[A-Za-z0-9]{20,}", false);
  static const Pattern p2("ya29\\.[0-9A-Za-z_-]+", false);
  static const Pattern p3("ghp_[A-Za-z0-9]{20,}", false);
  static const Pattern p4("gho_[A-Za-z0-9]{20,}", false);
  static const Pattern p5("ghu_[A-Za-z0-9]{20,}", false);
  static const Pattern p6("ghs_[A-Za-z0-9]{20,}", false);
  static const Pattern p7("ghr_[A-Za-z0-9]{20,}", false);
  static const Pattern p8("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+", false);
  static const std::array<const Pattern*, 8> patterns = {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8};
  return patterns;
}

const Pattern& sensitive_pattern() {
  static const Pattern pattern("(?:password|secret|token|key|api_key)(?:\\s*[:=]\\s*[^\\s,}]+)?", true);
  return pattern;
}

bool is_sensitive_key(std::string_view key) {
  const std::string lowered = base::pytext::lower(key);
  for (std::string_view word : {"password", "secret", "token", "key", "api_key"}) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string redact_string_content(std::string_view text) {
  std::string masked = mask_secrets_in_string(text);
  return sensitive_pattern().replace_all(masked, [](std::string_view match) {
    const auto separator = match.find_first_of(":=");
    return std::string(match.substr(0, separator)) + "=" + std::string(SECRET_MASK);
  });
}

base::Json redact(const base::Json& value, int depth) {
  if (depth > kMaxRedactionDepth) throw base::ValueError("value nested too deeply to redact");
  if (value.is_object()) {
    base::Json out = base::Json::object();
    for (const auto& [key, item] : value.items()) {
      if (is_sensitive_key(key)) {
        out[key] = std::string(SECRET_MASK);
      } else if (item.is_object() || item.is_array() || item.is_string()) {
        out[key] = redact(item, depth + 1);
      } else {
        out[key] = item;
      }
    }
    return out;
  }
  if (value.is_array()) {
    base::Json out = base::Json::array();
    for (const auto& item : value) out.push_back(redact(item, depth + 1));
    return out;
  }
  if (value.is_string()) return redact_string_content(value.get_ref<const std::string&>());
  return value;
}

}  // namespace

base::Json redact_sensitive(const base::Json& value) { return redact(value, 0); }

std::string mask_secrets_in_string(std::string_view text) {
  std::string out(text);
  for (const Pattern* pattern : secret_value_patterns()) {
    out = pattern->replace_all(out, [](std::string_view) { return std::string(SECRET_MASK); });
  }
  return out;
}

std::string _truncate_string(std::string_view text, int max_len) {
  const std::size_t bound = max_len < 0 ? 0 : static_cast<std::size_t>(max_len);
  if (base::pytext::length(text) <= bound) return std::string(text);
  const std::size_t keep = bound > 3 ? bound - 3 : 0;
  // Byte offset of the first `keep` code points.
  std::size_t pos = 0, count = 0;
  while (pos < text.size() && count < keep) {
    const auto c = static_cast<unsigned char>(text[pos]);
    pos += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(text.substr(0, std::min(pos, text.size()))) + "\u2026";
}

std::string pretty_args(const base::Json& args, int max_len) {
  if (!base::py_truthy(args)) return "{}";
  std::string text;
  try {
    text = base::dumps(redact_sensitive(args),
                       {.item_separator = ",", .key_separator = ":", .ensure_ascii = false});
  } catch (const std::exception&) {
    text = std::string(SECRET_MASK);
  }
  return _truncate_string(text, max_len);
}

std::string normalise_display_label(const std::optional<std::string>& label) {
  if (label) {
    const auto trimmed = base::pytext::strip_view(*label);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "Unknown step detail";
}

std::optional<std::string> glyph_for_status(const std::optional<std::string>& icon_key) {
  if (!icon_key) return std::nullopt;
  if (*icon_key == "success") return std::string(ICON_STATUS_SUCCESS);
  if (*icon_key == "failed") return std::string(ICON_STATUS_FAILED);
  if (*icon_key == "warning") return std::string(ICON_STATUS_WARNING);
  return std::nullopt;
}

}  // namespace rovid_uve
