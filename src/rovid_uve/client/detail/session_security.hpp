// Security helpers of the client sessions. Internal to the SDK.
#pragma once

#include <string>
#include <string_view>

#include "http/session.hpp"

namespace rovid_uve {

// The URL without any "user:password@" part, fit for a log line.
std::string redact_url_credentials(std::string_view url);

// The TLS verification setting of a session to `api_url`: the ordinary
// verification, or a context presenting the client certificate of the
// mutual-TLS profile that applies to the URL.
http::Verify session_verify_setting(const std::string& api_url);

}  // namespace rovid_uve
