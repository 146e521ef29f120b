#include "rovid_uve/models/_fields.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pytext.hpp"

namespace rovid_uve::record_fields {
namespace {

using base::ascii::is_hex;
using base::ascii::to_lower;

// A list whose every element passes `check`; the failing elements are
// reported by position, each with `message`.
template <class T, class Check>
std::vector<T> as_list_of(const base::Json& v, Check check, std::string_view message, const char* type) {
  if (!v.is_array()) invalid("list_type", std::string(kListType));
  Invalid failures;
  std::vector<T> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!check(v[i])) {
      failures.errors.push_back({std::to_string(i), std::string(message), type});
    } else {
      out.push_back(v[i].template get<T>());
    }
  }
  if (!failures.errors.empty()) throw failures;
  return out;
}

}  // namespace

std::string literal_message(std::string_view literal) {
  return "Input should be '" + std::string(literal) + "'";
}

void require_mapping(const base::Json& data, const std::string& title) {
  if (data.is_object()) return;
  throw base::RecordValidationError(title, {{"", std::string(kDictType), "dict_type"}});
}

bool require_key(base::FieldErrors& errors, const base::Json& data, const std::string& key) {
  if (data.contains(key)) return true;
  errors.add(key, std::string(kFieldRequired), "missing");
  return false;
}

std::optional<bool> lax_bool(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double d = value.get<double>();
    if (d == 0.0 || d == 1.0) return d == 1.0;
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string text = base::ascii::lower(value.get_ref<const std::string&>());
    for (const char* t : {"1", "on", "t", "true", "y", "yes"}) {
      if (text == t) return true;
    }
    for (const char* f : {"0", "off", "f", "false", "n", "no"}) {
      if (text == f) return false;
    }
  }
  return std::nullopt;
}

// --- field readers ---------------------------------------------------------

void invalid(std::string type, std::string message, std::string sub_loc) {
  throw Invalid{{base::FieldError{std::move(sub_loc), std::move(message), std::move(type)}}};
}

std::string as_text(const base::Json& v) {
  if (!v.is_string()) invalid("string_type", std::string(kStringType));
  return v.get<std::string>();
}

std::int64_t as_int(const base::Json& v) {
  constexpr const char* kTooBig = "Unable to parse input string as an integer, exceeded maximum size";
  switch (v.type()) {
    case base::Json::value_t::number_integer: return v.get<std::int64_t>();
    case base::Json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) invalid("int_parsing_size", kTooBig);
      return static_cast<std::int64_t>(u);
    }
    case base::Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case base::Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) invalid("finite_number", "Input should be a finite number");
      if (d != std::trunc(d)) {
        invalid("int_from_float", std::string(kIntType) + ", got a number with a fractional part");
      }
      if (d < -9.2e18 || d > 9.2e18) invalid("int_parsing_size", kTooBig);
      return static_cast<std::int64_t>(d);
    }
    case base::Json::value_t::string: {
      const std::string_view s = base::pytext::strip_view(v.get_ref<const std::string&>());
      std::size_t pos = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
      bool ok = pos < s.size() && s.size() - pos <= 18;
      for (std::size_t i = pos; ok && i < s.size(); ++i) ok = s[i] >= '0' && s[i] <= '9';
      if (!ok) invalid("int_parsing", std::string(kIntType) + ", unable to parse string as an integer");
      return std::stoll(std::string(s));
    }
    default:
      invalid("int_type", std::string(kIntType));
  }
}

bool as_bool(const base::Json& v) {
  if (const auto flag = lax_bool(v)) return *flag;
  if (v.is_number() || v.is_string()) {
    invalid("bool_parsing", std::string(kBoolType) + ", unable to interpret input");
  }
  invalid("bool_type", std::string(kBoolType));
}

bool as_flag(const base::Json& v) {
  if (const auto flag = lax_bool(v)) return *flag;
  invalid(v.is_number() || v.is_string() ? "bool_parsing" : "bool_type", std::string(kBoolType));
}

base::DateTime as_datetime(const base::Json& v) {
  if (v.is_string()) {
    try {
      return base::DateTime::fromisoformat(v.get_ref<const std::string&>());
    } catch (const base::ValueError& e) {
      invalid("datetime_parsing", std::string("Input should be a valid datetime, ") + e.what());
    }
  }
  if (v.is_number()) {
    const auto t = base::DateTime::from_unix_seconds(v.get<double>());
    if (!t) invalid("datetime_parsing", "Input should be a valid datetime, dates after 9999 are not supported as unix timestamps");
    return *t;
  }
  invalid("datetime_type", "Input should be a valid datetime");
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  std::string_view s = text;
  if (s.size() >= 9 && base::ascii::iequals(s.substr(0, 9), "urn:uuid:")) s.remove_prefix(9);
  if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
  std::string hex;
  if (s.size() == 36) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash_place) {
        if (s[i] != '-') return std::nullopt;
      } else if (is_hex(s[i])) {
        hex += to_lower(s[i]);
      } else {
        return std::nullopt;
      }
    }
  } else if (s.size() == 32) {
    for (const char c : s) {
      if (!is_hex(c)) return std::nullopt;
      hex += to_lower(c);
    }
  } else {
    return std::nullopt;
  }
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string as_uuid(const base::Json& v) {
  if (!v.is_string()) invalid("uuid_type", "UUID input should be a string, bytes or UUID object");
  auto canonical = canonical_uuid(v.get_ref<const std::string&>());
  if (!canonical) invalid("uuid_parsing", "Input should be a valid UUID, unable to parse string as a UUID");
  return *canonical;
}

base::Json as_mapping(const base::Json& v) {
  if (!v.is_object()) invalid("dict_type", std::string(kDictType));
  return v;
}

std::vector<base::Json> as_mapping_list(const base::Json& v) {
  return as_list_of<base::Json>(v, [](const base::Json& e) { return e.is_object(); }, kDictType, "dict_type");
}

std::vector<std::string> as_text_list(const base::Json& v) {
  return as_list_of<std::string>(v, [](const base::Json& e) { return e.is_string(); }, kStringType, "string_type");
}

std::string as_choice(const base::Json& v, std::span<const std::string_view> choices) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    for (const auto choice : choices) {
      if (s == choice) return s;
    }
  }
  std::string expected;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) expected += i + 1 == choices.size() ? " or " : ", ";
    expected += "'" + std::string(choices[i]) + "'";
  }
  invalid("literal_error", "Input should be " + expected);
}

std::int64_t at_least(std::int64_t v, std::int64_t min) {
  if (v < min) {
    invalid("greater_than_equal", "Input should be greater than or equal to " + std::to_string(min));
  }
  return v;
}

std::int64_t at_most(std::int64_t v, std::int64_t max) {
  if (v > max) {
    invalid("less_than_equal", "Input should be less than or equal to " + std::to_string(max));
  }
  return v;
}

Reader::Reader(const base::Json& source, std::string record_name, Source kind)
    : source_(source), errors_(record_name) {
  if (kind == Source::mapping) require_mapping(source, record_name);
  if (!source.is_object()) {
    base::FieldErrors failure(record_name);
    failure.add("", "Input should be a valid dictionary or instance of " + record_name, "model_type");
    failure.raise_if_any();
  }
}

const base::Json* Reader::raw(std::string_view key) {
  const auto it = source_.find(key);
  if (it == source_.end()) return nullptr;
  fields_set_.emplace(key);
  return &*it;
}

void Reader::literal(std::string_view key, std::string_view literal) {
  const base::Json* v = raw(key);
  if (v != nullptr && (!v->is_string() || v->get_ref<const std::string&>() != literal)) {
    errors_.add(std::string(key), literal_message(literal), "literal_error");
  }
}

void Reader::forbid_extra() {
  for (const auto& [key, value] : source_.items()) {
    if (!fields_set_.contains(key)) errors_.add(key, std::string(kExtraForbidden), "extra_forbidden");
  }
}

void Reader::fail(std::string loc, std::string message, std::string type) {
  errors_.add(std::move(loc), std::move(message), std::move(type));
}

void Reader::add_all(std::string_view key, const std::vector<base::FieldError>& errors) {
  for (const auto& e : errors) {
    errors_.add(base::nested_loc(key, e.loc), e.message, e.type);
  }
}

}  // namespace rovid_uve::record_fields
