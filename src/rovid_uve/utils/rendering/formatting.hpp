// Secret masking and the one-line display forms that step presentation
// takes from it: argument previews with secrets masked, label fallbacks and
// status glyphs. Lengths count characters (code points).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve {

// Six bullets; every masked value becomes exactly this text.
inline constexpr std::string_view SECRET_MASK = "\u2022\u2022\u2022\u2022\u2022\u2022";
inline constexpr int DEFAULT_ARGS_MAX_LEN = 100;

// A new value with secrets masked: an object entry whose key names a secret
// ("password", "secret", "token", "key", "api_key" anywhere in the
// lower-cased key) gets the mask as its value; texts lose well-known
// credential shapes and "key=value" mentions; lists and objects are walked.
// Other values come back unchanged. Nesting deeper than 200 levels throws
// base::ValueError.
base::Json redact_sensitive(const base::Json& value);

// The text with every well-known credential shape replaced by the mask.
std::string mask_secrets_in_string(std::string_view text);

// At most max_len characters: a longer text keeps max_len - 3 and gets "…".
std::string _truncate_string(std::string_view text, int max_len);

// "{}" for empty arguments; else compact JSON of the masked value (the mask
// alone when masking fails), cut to max_len.
std::string pretty_args(const base::Json& args, int max_len = DEFAULT_ARGS_MAX_LEN);

// The label trimmed; "Unknown step detail" when nothing is left.
std::string normalise_display_label(const std::optional<std::string>& label);

// "✓", "✗" or "⚠" for "success", "failed", "warning"; none otherwise.
std::optional<std::string> glyph_for_status(const std::optional<std::string>& icon_key);

}  // namespace rovid_uve
