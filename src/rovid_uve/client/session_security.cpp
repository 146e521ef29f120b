#include "rovid_uve/client/session_security.hpp"

namespace rovid_uve {

std::string redact_url_credentials(std::string_view url) {
  const auto scheme_end = url.find("://");
  const std::size_t authority_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  if (scheme_end == std::string_view::npos && !url.starts_with("//")) return std::string(url);
  const std::size_t start = scheme_end == std::string_view::npos ? 2 : authority_start;
  const auto authority_end = url.find_first_of("/?#", start);
  const auto authority = url.substr(start, authority_end == std::string_view::npos ? url.npos : authority_end - start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start));
  out += url.substr(start + at + 1);
  return out;
}

http::Verify session_verify_setting(const std::string& /*api_url*/) {
  return true;
}

}  // namespace rovid_uve
