// Mutual TLS towards the platform: the policy of service profiles, their
// choice by request URL, loading the policy from the environment, and the
// TLS client context that presents a profile's client certificate.
//
// Configuration (read once per process, until reset_mtls_policy_cache()):
//   ZID_MTLS_ENABLED          1/true/yes/on or 0/false/no/off/"" (any case,
//                             blanks around allowed); unset means off
//   ZID_MTLS_DEFAULT_PROFILE  name of the profile for URLs no profile covers
//   ZID_MTLS_PROFILES_JSON    a JSON array of profile objects:
//     {"name": "...", "base_url": "https://svc/api", "enabled": true,
//      "verify_server_cert": true,
//      "certificate_set": {"client_cert_path": "...", "client_key_path": "...",
//                          "client_key_password": "..." | null,
//                          "ca_bundle_path": "..." | null}}
//
// The HTTP session builder asks resolve_mtls_verify_setting(api_url) for the
// session's Verify setting: the fallback (true) when mutual TLS is off,
// else a new TlsContext for the profile covering the URL.
//
// Every configuration fault is an MTLSConfigError (a base::ValueError, not
// a ZIDError). Record validation failures list the failing fields and rules
// but never the rejected values, and a key password is kept as a
// base::SecretStr that no message shows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "base/secret.hpp"
#include "http/session.hpp"
#include "http/url.hpp"

namespace rovid_uve {

class MTLSConfigError : public base::ValueError {
 public:
  using base::ValueError::ValueError;
  std::string_view type_name() const noexcept override { return "MTLSConfigError"; }
};

// The certificate material used for client authentication.
struct MTLSCertificateSet {
  std::string client_cert_path;
  std::string client_key_path;
  std::optional<base::SecretStr> client_key_password;
  std::optional<std::string> ca_bundle_path;

  // Certificate, then key, then (when given and not empty) CA bundle: each
  // must exist and be a regular file. Throws MTLSConfigError at the first
  // failure, e.g. "client key not found: /etc/k.pem".
  void validate_paths() const;

  // Builds the record from a JSON object; undeclared keys, missing required
  // keys and values of the wrong type throw base::RecordValidationError.
  static MTLSCertificateSet from_json(const base::Json& value);
};

// The mutual-TLS settings for one target service.
struct MTLSServiceProfile {
  std::string name;
  std::string base_url;  // normalised (see normalize_base_url)
  bool enabled = true;
  bool verify_server_cert = true;
  MTLSCertificateSet certificate_set;

  // Trims blanks and trailing "/", then requires an https URL with a host
  // and a valid port; returns the trimmed text. Throws MTLSConfigError.
  static std::string normalize_base_url(std::string_view value);

  // Builds a profile from named values, normalising the base URL; a rule
  // failure throws base::RecordValidationError naming the rule.
  static MTLSServiceProfile make(std::string name, std::string base_url,
                                 MTLSCertificateSet certificate_set, bool enabled = true,
                                 bool verify_server_cert = true);
  static MTLSServiceProfile from_json(const base::Json& value);
};

// The process-wide policy that holds all service profiles.
struct MTLSPolicy {
  bool enabled = false;
  std::optional<std::string> default_profile;
  std::vector<MTLSServiceProfile> profiles;

  // The profile for `url`: nothing when the policy is disabled; otherwise
  // the first enabled profile whose base URL covers the URL, else the
  // enabled default profile; MTLSConfigError when neither exists.
  std::optional<MTLSServiceProfile> get_profile_for_url(std::string_view url) const;

  static MTLSPolicy from_json(const base::Json& value);
};

// The session's TLS verification setting for `base_url` (nothing or empty:
// matched as the empty text).
http::Verify resolve_mtls_verify_setting(const std::optional<std::string>& base_url,
                                         http::Verify fallback_verify = true);

// The policy from the environment, through the process-wide cache. A
// profile that does not build throws base::RecordValidationError.
std::shared_ptr<const MTLSPolicy> load_mtls_policy_from_env();
// The same, with record validation failures raised as MTLSConfigError.
std::shared_ptr<const MTLSPolicy> load_mtls_policy_safe();
// Empties the cache: the next load reads the environment again.
void reset_mtls_policy_cache();

void validate_mtls_policy(const MTLSPolicy& policy,
                          const MTLSServiceProfile* selected_profile = nullptr);
void validate_selected_profile(const MTLSServiceProfile& profile);

}  // namespace rovid_uve
