// Secret redaction: sensitive keys, token shapes and key-and-value mentions.
#include "rovid_uve/utils/rendering/formatting.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/detail/formatting_internal.hpp"

namespace rovid_uve {

namespace formatting_detail {

Pattern::Pattern(const char* pattern, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  const uint32_t options = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0);
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &offset,
                        nullptr);
  // Machine code where the library offers it; the interpreter otherwise.
  if (code_) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::MatchData::MatchData(const pcre2_real_code_8* code)
    : data(code ? pcre2_match_data_create_from_pattern(code, nullptr) : nullptr) {}

Pattern::MatchData::~MatchData() { pcre2_match_data_free(data); }

Pattern::~Pattern() { pcre2_code_free(code_); }

bool Pattern::next(pcre2_match_data* md, std::string_view text, std::size_t from, std::size_t& start,
                   std::size_t& end, std::size_t& cut, int keep_group, bool checked) const {
  if (!code_ || !md) throw base::RuntimeError("pattern failed to compile");
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                           checked ? PCRE2_NO_UTF_CHECK : 0, md, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw base::ValueError("text cannot be searched for secrets");
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  start = ov[0];
  end = ov[1];
  cut = keep_group > 0 && rc > keep_group ? ov[2 * keep_group] : start;
  return true;
}

namespace {

constexpr int kMaxRedactionDepth = 200;

// A JSON Web Token is matched from the first "eyJ" of a run of token
// characters that has at least one more character, then two more runs after
// single dots. Written as the plain shape, the search would try every "eyJ"
// of a long run and scan to its end each time; here a match may only begin
// where a run begins, and the atomic group settles on the run's first "eyJ"
// (group 1 starts there; what lies before it is kept), so every character
// is looked at a bounded number of times.
constexpr const char* kJwtShape =
    "(?<![A-Za-z0-9_-])(?>[A-Za-z0-9_-]*?(eyJ)[A-Za-z0-9_-])[A-Za-z0-9_-]*+\\.[A-Za-z0-9_-]++\\.[A-Za-z0-9_-]++";

struct Shape {
  const Pattern* pattern;
  int keep_group;
};

const std::array<Shape, 8>& secret_value_patterns() {
  static const Pattern p1("sk-[A-Za-z0-9]{20,}", false);
  static const Pattern p2("ya29\\.[0-9A-Za-z_-]+", false);
  static const Pattern p3("ghp_[A-Za-z0-9]{20,}", false);
  static const Pattern p4("gho_[A-Za-z0-9]{20,}", false);
  static const Pattern p5("ghu_[A-Za-z0-9]{20,}", false);
  static const Pattern p6("ghs_[A-Za-z0-9]{20,}", false);
  static const Pattern p7("ghr_[A-Za-z0-9]{20,}", false);
  static const Pattern p8(kJwtShape, false);
  static const std::array<Shape, 8> shapes = {
      Shape{&p1, 0}, Shape{&p2, 0}, Shape{&p3, 0}, Shape{&p4, 0},
      Shape{&p5, 0}, Shape{&p6, 0}, Shape{&p7, 0}, Shape{&p8, 1}};
  return shapes;
}

const Pattern& sensitive_pattern() {
  static const Pattern pattern("(?:password|secret|token|key|api_key)(?:\\s*[:=]\\s*[^\\s,}]+)?", true);
  return pattern;
}

base::Json redact(const base::Json& value, int depth) {
  if (depth > kMaxRedactionDepth) throw base::ValueError("value nested too deeply to redact");
  if (value.is_object()) {
    base::Json out = base::Json::object();
    for (const auto& [key, item] : value.items()) {
      if (_is_sensitive_key(key)) {
        out[key] = std::string(SECRET_MASK);
      } else if (_should_recurse_redaction(item)) {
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
  if (value.is_string()) return _redact_string_content(value.get_ref<const std::string&>());
  return value;
}

}  // namespace

bool _is_sensitive_key(std::string_view key) {
  const std::string lowered = base::pytext::lower(key);
  for (std::string_view word : {"password", "secret", "token", "key", "api_key"}) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

bool _should_recurse_redaction(const base::Json& value) {
  return value.is_object() || value.is_array() || value.is_string();
}

std::string _redact_string_content(std::string_view text) {
  const std::string masked = mask_secrets_in_string(text);
  return sensitive_pattern().replace_all(masked, [](std::string_view match) {
    const auto separator = match.find_first_of(":=");
    return std::string(match.substr(0, separator)) + "=" + std::string(SECRET_MASK);
  });
}

}  // namespace formatting_detail

base::Json redact_sensitive(const base::Json& value) { return formatting_detail::redact(value, 0); }

std::string mask_secrets_in_string(std::string_view text) {
  std::string out(text);
  for (const auto& shape : formatting_detail::secret_value_patterns()) {
    out = shape.pattern->replace_all(out, [](std::string_view) { return std::string(SECRET_MASK); },
                                     shape.keep_group);
  }
  return out;
}

}  // namespace rovid_uve
