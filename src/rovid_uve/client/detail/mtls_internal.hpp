// The steps of the mutual-TLS policy: reading the switch and the profiles,
// matching a URL to a profile, building a profile's TLS context. Internal to
// the SDK; tested on their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "http/session.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/mtls.hpp"

namespace rovid_uve {

namespace mtls_internal {
inline constexpr std::string_view kTrueValues[] = {"1", "true", "yes", "on"};
inline constexpr std::string_view kFalseValues[] = {"0", "false", "no", "off", ""};
bool parse_mtls_enabled(const std::optional<std::string>& raw_value);
std::vector<MTLSServiceProfile> parse_profiles(const base::Json& raw_profiles);
std::shared_ptr<http::TlsContext> build_ssl_context(const MTLSServiceProfile& profile);
bool url_matches_profile(std::string_view target_url, std::string_view profile_base_url);
std::optional<int> effective_port(const http::SplitUrl& parsed_url);
}  // namespace mtls_internal

}  // namespace rovid_uve
