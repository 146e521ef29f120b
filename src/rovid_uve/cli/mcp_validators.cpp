#include "rovid_uve/cli/mcp_validators.hpp"

#include <cctype>

#include "rovid_uve/cli/command/errors.hpp"

namespace rovid_uve::cli {

namespace {

using base::Json;

std::string_view trim(std::string_view text) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

bool non_blank_string(const Json* value) {
  return value && value->is_string() && !trim(value->get_ref<const std::string&>()).empty();
}

const Json* member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void fail(std::string_view source, std::string_view detail) {
  throw CommandError(format_validation_error("Invalid " + std::string(source) + " value", detail));
}

// Scheme (lower-cased) and network location of a URL in the generic syntax.
struct UrlParts {
  std::string scheme;
  std::string netloc;
};

UrlParts split_url(std::string_view url) {
  UrlParts parts;
  const auto colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]))) {
    bool ok = true;
    for (std::size_t i = 1; i < colon; ++i) {
      const char c = url[i];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) ok = false;
    }
    if (ok) {
      for (std::size_t i = 0; i < colon; ++i) {
        parts.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
      }
      url.remove_prefix(colon + 1);
    }
  }
  if (url.substr(0, 2) == "//") {
    url.remove_prefix(2);
    const auto end = url.find_first_of("/?#");
    parts.netloc = std::string(url.substr(0, end));
  }
  return parts;
}

Json validate_headers(const Json* headers, std::string_view source, std::string_view context) {
  if (!headers || !headers->is_object() || headers->empty()) {
    fail(source, std::string(context) + " must provide a non-empty 'headers' object with string keys and values.");
  }
  Json out = Json::object();
  for (auto it = headers->begin(); it != headers->end(); ++it) {
    // JSON object keys are always texts; a blank one is still refused.
    if (trim(it.key()).empty()) fail(source, "Header names must be non-empty strings.");
    if (!non_blank_string(&it.value())) {
      fail(source, "Header '" + it.key() + "' must have a non-empty string value.");
    }
    out[it.key()] = it.value();
  }
  return out;
}

}  // namespace

std::string format_validation_error(std::string_view prefix, std::string_view detail) {
  std::string out(prefix);
  if (!detail.empty()) out.append("\n").append(detail);
  return out;
}

const Json& validate_mcp_config_structure(const Json& config, const std::optional<std::string>& transport,
                                          std::string_view source) {
  if (!config.is_object()) fail(source, "Expected a JSON object representing MCP configuration.");
  const Json* url = member(config, "url");
  if (!non_blank_string(url)) {
    std::string detail = "Missing required 'url' field with a non-empty string value.";
    if (transport && !transport->empty()) detail += " Required for transport '" + *transport + "'.";
    fail(source, detail);
  }
  const UrlParts parts = split_url(url->get_ref<const std::string&>());
  if ((parts.scheme != "http" && parts.scheme != "https") || parts.netloc.empty()) {
    fail(source, "'url' must be an absolute HTTP or HTTPS URL.");
  }
  return config;
}

Json validate_mcp_auth_structure(const std::optional<Json>& auth, std::string_view source) {
  if (!auth) return Json::object();
  if (!auth->is_object()) fail(source, "Expected a JSON object representing MCP authentication.");
  const Json* type = member(*auth, "type");
  if (!non_blank_string(type)) fail(source, "Authentication objects must include a non-empty 'type' field.");
  const std::string kind(trim(type->get_ref<const std::string&>()));
  Json out = Json::object();
  out["type"] = kind;
  if (kind == "no-auth") return out;
  if (kind == "bearer-token") {
    const Json* token = member(*auth, "token");
    if (non_blank_string(token)) {
      out["token"] = *token;
    } else {
      out["headers"] = validate_headers(member(*auth, "headers"), source, "bearer-token authentication");
    }
    return out;
  }
  if (kind == "api-key") {
    const Json* headers = member(*auth, "headers");
    if (headers && !headers->is_null()) {
      out["headers"] = validate_headers(headers, source, "api-key authentication");
      return out;
    }
    const Json* key = member(*auth, "key");
    if (!non_blank_string(key)) fail(source, "api-key authentication requires a non-empty 'key'.");
    const Json* value = member(*auth, "value");
    if (!non_blank_string(value)) fail(source, "api-key authentication requires a non-empty 'value'.");
    out["key"] = *key;
    out["value"] = *value;
    return out;
  }
  if (kind == "custom-header") {
    out["headers"] = validate_headers(member(*auth, "headers"), source, "custom-header authentication");
    return out;
  }
  fail(source, "Unsupported authentication type '" + kind +
                   "'. Supported types: no-auth, bearer-token, api-key, custom-header");
}

}  // namespace rovid_uve::cli
