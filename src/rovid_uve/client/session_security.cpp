#include "rovid_uve/client/detail/session_security.hpp"

#include "rovid_uve/client/mtls.hpp"

namespace rovid_uve {

std::string redact_url_credentials(std::string_view url) {
  const auto scheme_end = url.find("://");
  std::size_t start = 0;
  if (scheme_end != std::string_view::npos) {
    start = scheme_end + 3;
  } else if (url.starts_with("//")) {
    start = 2;
  } else {
    return std::string(url);
  }
  const auto authority_end = url.find_first_of("/?#", start);
  const auto authority = url.substr(start, authority_end == std::string_view::npos ? url.npos : authority_end - start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start));
  out += url.substr(start + at + 1);
  return out;
}

http::Verify session_verify_setting(const std::string& api_url) {
  return resolve_mtls_verify_setting(api_url);
}

}  // namespace rovid_uve
