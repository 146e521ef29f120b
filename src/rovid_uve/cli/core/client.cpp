#include "rovid_uve/cli/core/client.hpp"

#include <any>
#include <optional>
#include <string>

#include "base/env.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/cli/auth.hpp"
#include "rovid_uve/cli/config.hpp"
#include "rovid_uve/cli/core/context.hpp"

namespace rovid_uve::cli {
namespace {

std::optional<std::string> text_of(const ContextObject* obj, std::string_view key) {
  if (!obj) return std::nullopt;
  const std::string* text = obj->get_if<std::string>(key);
  return text ? std::optional(*text) : std::nullopt;
}

[[noreturn]] void raise_not_a_number(const std::string& text) {
  throw base::ValueError("could not convert string to float: " + base::py_repr(text));
}

// A time-out value as float() reads it; nothing for None.
std::optional<double> seconds_of(const std::any& value) {
  if (!value.has_value()) return std::nullopt;
  if (const auto* d = std::any_cast<double>(&value)) return *d;
  if (const auto* i = std::any_cast<int>(&value)) return *i;
  if (const auto* l = std::any_cast<long long>(&value)) return static_cast<double>(*l);
  if (const auto* b = std::any_cast<bool>(&value)) return *b ? 1.0 : 0.0;
  if (const auto* s = std::any_cast<std::string>(&value)) {
    if (const auto parsed = base::pytext::to_float(*s)) return *parsed;
    raise_not_a_number(*s);
  }
  throw base::TypeError("float() argument must be a string or a real number");
}

std::optional<double> seconds_of(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number() || value.is_boolean()) return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0)
                                                                         : value.get<double>();
  if (value.is_string()) {
    if (const auto parsed = base::pytext::to_float(value.get_ref<const std::string&>())) return *parsed;
    raise_not_a_number(value.get<std::string>());
  }
  throw base::TypeError("float() argument must be a string or a real number, not '" +
                        base::py_type_name(value) + "'");
}

double timeout_of(const ContextObject* obj) {
  std::optional<double> seconds;
  if (const std::any* stored = obj ? obj->find("timeout") : nullptr) seconds = seconds_of(*stored);
  if (!seconds) {
    std::string env = base::env::get_or("ZID_TIMEOUT", "");
    if (env.empty()) env = "0";
    if (env != "0") seconds = base::pytext::to_float(env);
  }
  if (!seconds) {
    const base::Json config = load_config();
    if (const auto it = config.find("timeout"); it != config.end()) seconds = seconds_of(*it);
  }
  return seconds && *seconds != 0.0 ? *seconds : 30.0;
}

bool in_palette(const ContextObject* obj) {
  const std::any* session = obj ? obj->find(kSlashSessionKey) : nullptr;
  return session && session->has_value();
}

}  // namespace

std::unique_ptr<Client> get_client(const Context* ctx) {
  const ContextObject* obj = ctx ? ctx->obj.get() : nullptr;
  const ResolvedCredentials credentials = resolve_credentials({.account_name = text_of(obj, "account_name"),
                                                              .api_url = text_of(obj, "api_url"),
                                                              .api_key = text_of(obj, "api_key")});
  if (!base::pytext::non_empty(credentials.api_url) || !base::pytext::non_empty(credentials.api_key)) {
    const std::string hint = in_palette(obj) ? "/login" : "zid accounts add";
    throw CommandError("Missing api_url/api_key. Run `" + hint + "` to add an account profile.");
  }
  return std::make_unique<Client>(
      BaseClientOptions{.api_url = credentials.api_url, .api_key = credentials.api_key, .timeout = timeout_of(obj)});
}

}  // namespace rovid_uve::cli
