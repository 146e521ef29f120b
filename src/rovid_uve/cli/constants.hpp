// Fixed settings of the command line; no environment variable or
// configuration entry changes them.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace rovid_uve::cli {

// Strings at least this long are written as YAML literal blocks in the rich
// single-result view.
inline constexpr int LITERAL_STRING_THRESHOLD = 200;

// Sensitive fields are masked in command output.
inline constexpr bool MASKING_ENABLED = true;

// Field-name fragments whose values are masked (compared lower-cased, by
// containment).
inline const std::set<std::string, std::less<>>& MASK_SENSITIVE_FIELDS() {
  static const std::set<std::string, std::less<>> fields{
      "authentication", "secret", "credential", "password", "token", "bearer", "authorization",
      "apikey", "client_secret", "private_key", "access_token", "api_key", "credentials"};
  return fields;
}

inline constexpr bool TABLE_SORT_ENABLED = true;
inline constexpr std::string_view PAGER_MODE = "auto";
inline constexpr bool PAGER_WRAP_LINES = false;
inline constexpr bool PAGER_HEADER_ENABLED = true;
inline constexpr bool UPDATE_CHECK_ENABLED = true;
inline constexpr int DEFAULT_AGENT_INSTRUCTION_PREVIEW_LIMIT = 800;
inline constexpr int DEFAULT_REMOTE_RUNS_PAGE_LIMIT = 10;
inline constexpr int DEFAULT_SCHEDULES_PAGE_LIMIT = 20;

}  // namespace rovid_uve::cli
