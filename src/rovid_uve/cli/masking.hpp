// Hiding secrets in what the command line shows.
//
// Values stored under field names that look sensitive (a lower-cased name
// containing one of MASK_SENSITIVE_FIELDS) are replaced by a short text
// showing at most four characters at each end; skill URLs lose their user
// information and the values of credential query parameters. Masking never
// changes its input and returns new values.
//
//   mask_value("abcdefg")                        // "ab***fg"
//   mask_payload({{"api_key", "sk-1234567890"}}) // {"api_key": "sk-*******890"}
//   mask_skill_url("https://u:p@h/s?token=x")    // "https://***@h/s?token=***"
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/cli/constants.hpp"

namespace rovid_uve::cli {

using base::Json;

// The query parameters whose values are blanked in skill URLs (compared
// exactly with the lower-cased name).
inline const std::set<std::string, std::less<>>& SENSITIVE_QUERY_PARAMS() {
  static const std::set<std::string, std::less<>> names{"secret", "password", "token",
                                                        "apikey", "access_token", "api_key"};
  return names;
}

// The switches masking reads; the defaults are the command line's settings.
struct MaskSettings {
  bool enabled = MASKING_ENABLED;
  std::set<std::string, std::less<>> fields = MASK_SENSITIVE_FIELDS();
};

using MaskFields = std::set<std::string, std::less<>>;

// The working field set: empty when masking is off.
MaskFields resolve_mask_fields(const MaskSettings& settings = {});

// The payload with sensitive entries masked at any depth; the payload as it
// is when masking is off. Nesting deeper than base::kMaxJsonDepth is a
// base::ValueError.
Json mask_payload(const Json& payload, const MaskSettings& settings = {});

// Each row masked (see mask_payload).
Json mask_rows(const Json& rows, const MaskSettings& settings = {});

// The display form of an API key: "" for an empty key, else mask_value.
std::string mask_api_key_display(const std::optional<std::string>& value);

// The URL with user information replaced by "***@" and credential query
// and fragment parameters set to "***"; a text without a scheme, or one
// that does not split as a URL, is masked as a value.
std::string mask_skill_url(std::string_view raw_url);

// The masked text of one value: its text form with 1 to 4 characters shown
// at each end (none for texts of 1 or 2 characters) and 2 to 12 stars.
std::string mask_value(const Json& raw);

// Steps of the above, for callers that mask pieces themselves.
Json mask_any(const Json& value, const MaskFields& mask_fields);
Json maybe_mask_row(const Json& row, const MaskFields& mask_fields);
Json mask_dict_value(std::string_view key, const Json& raw, const MaskFields& mask_fields);
bool is_sensitive_field(std::string_view key, const MaskFields& mask_fields);
Json mask_skill_value(const Json& value, const MaskFields& mask_fields);
std::string mask_skill_url_query(std::string_view query);

}  // namespace rovid_uve::cli
