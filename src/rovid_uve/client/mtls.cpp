#include "rovid_uve/client/mtls.hpp"
#include "rovid_uve/client/detail/mtls_internal.hpp"

#include <sys/stat.h>

#include <mutex>

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/record.hpp"
#include "base/pytext.hpp"
#include "http/tls.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {
namespace {

// ---- Text helpers ---------------------------------------------------------

std::string rstrip_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// ---- Record fields (non-strict typing, undeclared keys refused) -----------

namespace rf = record_fields;

using rf::as_flag;

// ---- Filesystem -----------------------------------------------------------

enum class PathState { Missing, NotAFile, File };

PathState path_state(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathState::Missing;
  return S_ISREG(st.st_mode) ? PathState::File : PathState::NotAFile;
}

// ---- Policy cache -----------------------------------------------------------

std::mutex& cache_mutex() {
  static std::mutex mu;
  return mu;
}

std::shared_ptr<const MTLSPolicy>& cached_policy() {
  static std::shared_ptr<const MTLSPolicy> policy;
  return policy;
}

}  // namespace

// ---- MTLSCertificateSet ----------------------------------------------------

void MTLSCertificateSet::validate_paths() const {
  const std::pair<const char*, const std::string*> checks[] = {
      {"client certificate", &client_cert_path}, {"client key", &client_key_path}};
  for (const auto& [label, path] : checks) {
    if (path->empty()) throw MTLSConfigError(std::string("Missing ") + label + " path");
    switch (path_state(*path)) {
      case PathState::Missing: throw MTLSConfigError(std::string(label) + " not found: " + *path);
      case PathState::NotAFile:
        throw MTLSConfigError(std::string(label) + " path is not a file: " + *path);
      case PathState::File: break;
    }
  }
  if (ca_bundle_path && !ca_bundle_path->empty()) {
    switch (path_state(*ca_bundle_path)) {
      case PathState::Missing: throw MTLSConfigError("CA bundle not found: " + *ca_bundle_path);
      case PathState::NotAFile:
        throw MTLSConfigError("CA bundle path is not a file: " + *ca_bundle_path);
      case PathState::File: break;
    }
  }
}

MTLSCertificateSet MTLSCertificateSet::from_json(const base::Json& value) {
  rf::Reader r(value, "MTLSCertificateSet");
  MTLSCertificateSet set;
  set.client_cert_path = r.required("client_cert_path", rf::as_text).value_or("");
  set.client_key_path = r.required("client_key_path", rf::as_text).value_or("");
  if (auto password = r.optional("client_key_password", rf::as_text)) {
    set.client_key_password = base::SecretStr(std::move(*password));
  }
  set.ca_bundle_path = r.optional("ca_bundle_path", rf::as_text);
  r.forbid_extra();
  r.finish();
  return set;
}

// ---- MTLSServiceProfile ----------------------------------------------------

std::string MTLSServiceProfile::normalize_base_url(std::string_view value) {
  const std::string normalized = rstrip_slashes(base::pytext::strip(value));
  if (normalized.empty()) throw MTLSConfigError("base_url must be a non-empty URL");
  const auto parsed = http::urlsplit(normalized);
  if (parsed.scheme != "https") throw MTLSConfigError("base_url must use https scheme");
  if (!parsed.hostname()) throw MTLSConfigError("base_url must include scheme and host");
  try {
    (void)parsed.port();
  } catch (const base::ValueError&) {
    throw MTLSConfigError("Invalid base_url port in profile URL: " + normalized,
                          std::current_exception());
  }
  return normalized;
}

MTLSServiceProfile MTLSServiceProfile::make(std::string name, std::string base_url,
                                            MTLSCertificateSet certificate_set, bool enabled,
                                            bool verify_server_cert) {
  MTLSServiceProfile profile{std::move(name), {}, enabled, verify_server_cert,
                             std::move(certificate_set)};
  base::FieldErrors errors("MTLSServiceProfile");
  errors.check("base_url", [&] { profile.base_url = normalize_base_url(base_url); });
  errors.raise_if_any();
  return profile;
}

MTLSServiceProfile MTLSServiceProfile::from_json(const base::Json& value) {
  rf::Reader r(value, "MTLSServiceProfile");
  MTLSServiceProfile profile;
  profile.name = r.required("name", rf::as_text).value_or("");
  profile.base_url =
      r.required("base_url", [](const base::Json& v) { return normalize_base_url(rf::as_text(v)); }).value_or("");
  profile.enabled = r.with_default("enabled", as_flag, true);
  profile.verify_server_cert = r.with_default("verify_server_cert", as_flag, true);
  if (auto set = r.required("certificate_set", MTLSCertificateSet::from_json)) {
    profile.certificate_set = std::move(*set);
  }
  r.forbid_extra();
  r.finish();
  return profile;
}

// ---- MTLSPolicy -------------------------------------------------------------

MTLSPolicy MTLSPolicy::from_json(const base::Json& value) {
  rf::Reader r(value, "MTLSPolicy");
  MTLSPolicy policy;
  policy.enabled = r.with_default("enabled", as_flag, false);
  policy.default_profile = r.optional("default_profile", rf::as_text);
  policy.profiles = r.with_default(
      "profiles", [](const base::Json& v) { return rf::as_record_list(v, MTLSServiceProfile::from_json); },
      std::vector<MTLSServiceProfile>{});
  r.forbid_extra();
  r.finish();
  return policy;
}

std::optional<MTLSServiceProfile> MTLSPolicy::get_profile_for_url(std::string_view url) const {
  if (!enabled) return std::nullopt;
  const std::string trimmed = rstrip_slashes(std::string(url));
  for (const auto& profile : profiles) {
    if (!profile.enabled) continue;
    if (mtls_internal::url_matches_profile(trimmed, profile.base_url)) return profile;
  }
  if (default_profile && !default_profile->empty()) {
    for (const auto& profile : profiles) {
      if (profile.name == *default_profile && profile.enabled) return profile;
    }
    throw MTLSConfigError("Default mTLS profile not found: " + *default_profile);
  }
  throw MTLSConfigError("No mTLS profile matches URL: " + std::string(url));
}

// ---- Matching ---------------------------------------------------------------

namespace mtls_internal {

std::optional<int> effective_port(const http::SplitUrl& parsed_url) {
  std::optional<int> port;
  try {
    port = parsed_url.port();
  } catch (const base::ValueError&) {
    throw MTLSConfigError("Invalid URL port: " + http::urlunsplit(parsed_url),
                          std::current_exception());
  }
  if (port) return port;
  if (parsed_url.scheme == "https") return 443;
  if (parsed_url.scheme == "http") return 80;
  return std::nullopt;
}

bool url_matches_profile(std::string_view target_url, std::string_view profile_base_url) {
  const auto target = http::urlsplit(target_url);
  const auto profile = http::urlsplit(profile_base_url);
  const auto target_host = target.hostname();
  const auto profile_host = profile.hostname();
  if (target.scheme.empty() || profile.scheme.empty() || !target_host || !profile_host) {
    return false;
  }
  if (target.scheme != profile.scheme) return false;
  if (*target_host != *profile_host) return false;
  if (effective_port(target) != effective_port(profile)) return false;
  const std::string target_path = target.path.empty() ? "/" : target.path;
  const std::string profile_path = profile.path.empty() ? "/" : profile.path;
  return profile_path == "/" || target_path == profile_path ||
         target_path.rfind(profile_path + "/", 0) == 0;
}

bool parse_mtls_enabled(const std::optional<std::string>& raw_value) {
  const std::string value = base::ascii::lower(base::pytext::strip(raw_value.value_or("")));
  for (auto t : kTrueValues) {
    if (value == t) return true;
  }
  for (auto f : kFalseValues) {
    if (value == f) return false;
  }
  throw MTLSConfigError("Invalid ZID_MTLS_ENABLED value: " + raw_value.value_or(""));
}

std::vector<MTLSServiceProfile> parse_profiles(const base::Json& raw_profiles) {
  if (raw_profiles.is_null()) return {};
  if (!raw_profiles.is_array()) throw MTLSConfigError("MTLS profiles must be a list");
  std::vector<MTLSServiceProfile> profiles;
  for (const auto& item : raw_profiles) profiles.push_back(MTLSServiceProfile::from_json(item));
  return profiles;
}

std::shared_ptr<http::TlsContext> build_ssl_context(const MTLSServiceProfile& profile) {
  auto context = http::TlsContext::create_default_client();
  context->set_minimum_version(http::TlsVersion::TLSv1_2);
  const auto& set = profile.certificate_set;
  try {
    context->load_cert_chain(set.client_cert_path, set.client_key_path, set.client_key_password);
  } catch (const base::OSError& e) {
    throw MTLSConfigError("Failed loading client certificate material for profile '" +
                              profile.name + "' (cert=" + set.client_cert_path +
                              ", key=" + set.client_key_path + "): " + e.what(),
                          std::current_exception());
  }
  if (set.ca_bundle_path && !set.ca_bundle_path->empty()) {
    try {
      context->load_verify_locations(*set.ca_bundle_path);
    } catch (const base::OSError& e) {
      throw MTLSConfigError("Failed loading CA bundle for profile '" + profile.name +
                                "' (ca=" + *set.ca_bundle_path + "): " + e.what(),
                            std::current_exception());
    }
  }
  context->set_check_hostname(true);
  context->set_verify_required(true);
  return context;
}

}  // namespace mtls_internal

// ---- Loading ------------------------------------------------------------------

std::shared_ptr<const MTLSPolicy> load_mtls_policy_from_env() {
  {
    std::lock_guard lock(cache_mutex());
    if (cached_policy()) return cached_policy();
  }
  // Read and built without the lock; two racing loads give equal policies.
  auto policy = std::make_shared<MTLSPolicy>();
  const bool on = mtls_internal::parse_mtls_enabled(
      base::env::get("ZID_MTLS_ENABLED").value_or("false"));
  if (on) {
    policy->enabled = true;
    policy->default_profile = base::env::get("ZID_MTLS_DEFAULT_PROFILE");
    const std::string raw = base::env::get("ZID_MTLS_PROFILES_JSON").value_or("");
    if (!raw.empty()) {
      base::Json decoded;
      try {
        decoded = base::loads(raw);
      } catch (const base::ValueError& e) {
        throw MTLSConfigError(std::string("Invalid ZID_MTLS_PROFILES_JSON: ") + e.what(),
                              std::current_exception());
      }
      policy->profiles = mtls_internal::parse_profiles(decoded);
    }
    if (policy->profiles.empty()) throw MTLSConfigError("mTLS enabled but no profiles configured");
  }
  std::lock_guard lock(cache_mutex());
  if (!cached_policy()) cached_policy() = std::move(policy);
  return cached_policy();
}

std::shared_ptr<const MTLSPolicy> load_mtls_policy_safe() {
  try {
    return load_mtls_policy_from_env();
  } catch (const base::RecordValidationError& e) {
    throw MTLSConfigError(e.what(), std::current_exception());
  }
}

void reset_mtls_policy_cache() {
  std::lock_guard lock(cache_mutex());
  cached_policy().reset();
}

void validate_selected_profile(const MTLSServiceProfile& profile) {
  if (!profile.verify_server_cert) {
    throw MTLSConfigError("mTLS profiles must verify server certificates");
  }
  profile.certificate_set.validate_paths();
}

void validate_mtls_policy(const MTLSPolicy& policy, const MTLSServiceProfile* selected_profile) {
  if (!policy.enabled) return;
  if (policy.profiles.empty()) throw MTLSConfigError("mTLS enabled but no profiles configured");
  if (selected_profile) {
    validate_selected_profile(*selected_profile);
    return;
  }
  for (const auto& profile : policy.profiles) {
    if (profile.enabled) validate_selected_profile(profile);
  }
}

http::Verify resolve_mtls_verify_setting(const std::optional<std::string>& base_url,
                                         http::Verify fallback_verify) {
  const auto policy = load_mtls_policy_safe();
  if (!policy->enabled) return fallback_verify;
  const auto profile = policy->get_profile_for_url(base_url.value_or(""));
  validate_mtls_policy(*policy, &*profile);
  return std::shared_ptr<const http::TlsContext>(mtls_internal::build_ssl_context(*profile));
}

}  // namespace rovid_uve
