#include "rovid_uve/utils/validation.hpp"
#include "rovid_uve/utils/detail/validation_internal.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {
namespace {

constexpr std::size_t kMaxInstructionLength = 100'000;

// The URL pattern, matched against the whole text (a final line break is not
// accepted) with letter case ignored. Group 1: scheme, group 2: host.
constexpr const char* kUrlPattern =
    "^(https?)://((?:[A-Z0-9](?:[A-Z0-9-]{0,61}[A-Z0-9])?\\.)+[A-Z]{2,6}\\.?|localhost|"
    "\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})(?::\\d+)?(?:/?|[/?]\\S+)$";

class UrlPattern {
 public:
  UrlPattern() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kUrlPattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF, &error, &offset,
                          nullptr);
  }
  ~UrlPattern() { pcre2_code_free(code_); }

  // Scheme and host of a matching URL.
  std::optional<std::pair<std::string, std::string>> match(std::string_view url) const {
    if (!code_) return std::nullopt;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
    // Invalid UTF-8 simply does not match.
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(url.data()), url.size(), 0, 0,
                               md, nullptr);
    std::optional<std::pair<std::string, std::string>> out;
    if (rc >= 3) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      out.emplace(std::string(url.substr(ov[2], ov[3] - ov[2])),
                  std::string(url.substr(ov[4], ov[5] - ov[4])));
    }
    pcre2_match_data_free(md);
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

// Whole seconds of a finite double, truncated toward zero and clamped to a
// range that validate_timeout rejects the same way.
std::int64_t truncate_seconds(double value) {
  const double t = std::trunc(value);
  if (t > 1e15) return std::numeric_limits<std::int32_t>::max();
  if (t < -1e15) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(t);
}

std::int64_t from_float(double value) {
  if (std::isnan(value)) throw base::ValueError("cannot convert float NaN to integer");
  if (std::isinf(value)) throw base::ValueError("cannot convert float infinity to integer");
  return validate_timeout(truncate_seconds(value));
}

// The path of `text`, checked (when `must_exist`) to name an existing
// regular file, or directory; messages quote `text` as passed in.
std::filesystem::path checked_path(std::string_view text, bool must_exist, bool directory) {
  // Spelled the way a path type spells it ("" is ".", "a//b/" is "a/b"), and
  // checked in that form.
  const std::filesystem::path path(base::fs::normal_path_text(text));
  if (!must_exist) return path;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    throw base::ValueError(std::string(directory ? "Directory does not exist: " : "File does not exist: ") +
                           std::string(text));
  }
  if (directory ? !std::filesystem::is_directory(status) : !std::filesystem::is_regular_file(status)) {
    throw base::ValueError(std::string(directory ? "Path is not a directory: " : "Path is not a file: ") +
                           std::string(text));
  }
  return path;
}

}  // namespace

std::string _validate_named_resource(const std::optional<std::string>& name,
                                     std::string_view resource_type) {
  std::string cleaned = validate_name_format(name, resource_type);
  const std::string lowered = pytext::lower(cleaned);
  for (auto reserved : validation::RESERVED_NAMES) {
    if (lowered == reserved) {
      throw base::ValueError(pytext::capitalize(resource_type) + " name '" + cleaned +
                             "' is reserved and cannot be used");
    }
  }
  return cleaned;
}

std::string validate_agent_name(const std::optional<std::string>& name) {
  return _validate_named_resource(name, "agent");
}
std::string validate_tool_name(const std::optional<std::string>& name) {
  return _validate_named_resource(name, "tool");
}
std::string validate_mcp_name(const std::optional<std::string>& name) {
  return _validate_named_resource(name, "mcp");
}

std::string validate_agent_instruction(const std::optional<std::string>& instruction) {
  if (!instruction || pytext::is_blank(*instruction)) {
    throw base::ValueError("Agent instruction cannot be empty or whitespace");
  }
  std::string cleaned = pytext::strip(*instruction);
  if (pytext::length(cleaned) > kMaxInstructionLength) {
    throw base::ValueError("Agent instruction cannot be longer than 100,000 characters");
  }
  return cleaned;
}

std::int64_t validate_timeout(std::int64_t timeout) {
  if (timeout < 1) throw base::ValueError("Timeout must be at least 1 second");
  if (timeout > 86400) throw base::ValueError("Timeout cannot be longer than 24 hours (86400 seconds)");
  return timeout;
}

std::int64_t coerce_timeout(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::null:
      return DEFAULT_AGENT_RUN_TIMEOUT;
    case base::Json::value_t::boolean:
      return validate_timeout(value.get<bool>() ? 1 : 0);
    case base::Json::value_t::number_integer:
      return validate_timeout(value.get<std::int64_t>());
    case base::Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      return validate_timeout(u > 1'000'000'000ULL ? 1'000'000'000LL : static_cast<std::int64_t>(u));
    }
    case base::Json::value_t::number_float:
      return from_float(value.get<double>());
    case base::Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      try {
        const auto number = pytext::to_float(text);
        if (!number) {
          throw base::ValueError("could not convert string to float: " + base::py_repr(text));
        }
        return from_float(*number);
      } catch (const base::ValueError&) {
        throw base::ValueError("Invalid timeout value: " + text, std::current_exception());
      }
    }
    default: {
      // Lists, mappings and other structured values have no integer form.
      const std::string shown = pytext::text_form(value);
      base::TypeError cause("int() argument must be a string, a bytes-like object or a real number, not '" +
                            base::py_type_name(value) + "'");
      throw base::ValueError("Invalid timeout value: " + shown, std::make_exception_ptr(cause));
    }
  }
}

std::filesystem::path validate_file_path(std::string_view file_path, bool must_exist) {
  return checked_path(file_path, must_exist, false);
}

std::filesystem::path validate_file_path(const std::filesystem::path& file_path, bool must_exist) {
  return checked_path(file_path.native(), must_exist, false);
}

std::filesystem::path validate_directory_path(std::string_view dir_path, bool must_exist) {
  return checked_path(dir_path, must_exist, true);
}

std::filesystem::path validate_directory_path(const std::filesystem::path& dir_path, bool must_exist) {
  return checked_path(dir_path.native(), must_exist, true);
}

std::string validate_url(std::string_view url) {
  static const UrlPattern pattern;
  const auto match = pattern.match(url);
  if (!match) {
    throw base::ValueError("API URL must be a valid host (use https:// or http:// for localhost).");
  }
  const std::string scheme = base::ascii::lower(match->first);
  if (scheme == "http") {
    const std::string host = base::ascii::lower(match->second);
    if (host != "localhost" && host != "127.0.0.1") {
      throw base::ValueError(
          "http:// is only allowed for localhost or 127.0.0.1. Use https:// for other hosts.");
    }
  }
  return std::string(url);
}

std::string validate_api_key(const std::optional<std::string>& api_key) {
  if (!api_key || pytext::is_blank(*api_key)) throw base::ValueError("API key cannot be empty");
  std::string key = pytext::strip(*api_key);
  const std::size_t length = pytext::length(key);
  if (length < 4) throw base::ValueError("API key appears to be too short (minimum 4 characters)");
  if (length > 200) throw base::ValueError("API key appears to be too long");
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) {
      throw base::ValueError(
          "API key contains invalid characters. Only letters, numbers, hyphens, and underscores are allowed.");
    }
  }
  return key;
}

}  // namespace rovid_uve
