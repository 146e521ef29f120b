// Secret masking and the one-line display forms of run data: argument and
// output previews with secrets masked, label fallbacks, status glyphs, step
// icons, the main panel's title and header rules. Lengths count characters
// (code points). Nothing here keeps state.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace console {
class Console;
}

namespace rovid_uve {

// Six bullets; every masked value becomes exactly this text.
inline constexpr std::string_view SECRET_MASK = "\u2022\u2022\u2022\u2022\u2022\u2022";
inline constexpr int DEFAULT_ARGS_MAX_LEN = 100;

// The argument names that matter most in a model or tool call.
inline constexpr auto IMPORTANT_PARAMETER_KEYS = std::to_array<std::string_view>(
    {"model", "temperature", "max_tokens", "top_p", "frequency_penalty", "presence_penalty", "query", "url"});

// Status icon key -> glyph: "success" ✓, "failed" ✗, "warning" ⚠.
const std::map<std::string, std::string, std::less<>>& STATUS_GLYPHS();

// A new value with secrets masked: an object entry whose key names a secret
// ("password", "secret", "token", "key", "api_key" anywhere in the
// lower-cased key) gets the mask as its value; texts lose well-known
// credential shapes and "key=value" mentions; lists and objects are walked.
// Other values come back unchanged. Nesting deeper than 200 levels throws
// base::ValueError. Every search takes time linear in the text.
base::Json redact_sensitive(const base::Json& value);

// The text with every well-known credential shape replaced by the mask.
std::string mask_secrets_in_string(std::string_view text);

// At most max_len characters: a longer text keeps max_len - 3 and gets "…".
std::string _truncate_string(std::string_view text, int max_len);

// "{}" for empty arguments; else compact JSON of the masked value (the mask
// alone when masking fails), cut to max_len.
std::string pretty_args(const base::Json& args, int max_len = DEFAULT_ARGS_MAX_LEN);

// "None" for null; a text with credential shapes masked, markup commands
// ("\cmd{arg}", "\cmd") removed, trimmed, line feeds as blanks; any other
// value in its text form. Cut to max_len.
std::string pretty_out(const base::Json& output, int max_len = DEFAULT_ARGS_MAX_LEN);

// The label trimmed; "Unknown step detail" when nothing is left.
std::string normalise_display_label(const std::optional<std::string>& label);

// "✓", "✗" or "⚠" for "success", "failed", "warning"; none otherwise.
std::optional<std::string> glyph_for_status(const std::optional<std::string>& icon_key);

// The icon of "tool", "delegate" and "agent" steps; "" for other kinds.
std::string get_step_icon(std::string_view step_kind);

// The step's status is "finished". A JSON step is finished when it is an
// object whose "status" is "finished".
bool is_step_finished(const Step& step);
bool is_step_finished(const base::Json& step);

// The header (em dashes as blanks, "Assistant" when empty), two blanks and
// the spinner character while steps run, else "✓".
std::string format_main_title(const std::optional<std::string>& header_text, bool has_running_steps,
                              const std::function<std::string()>& get_spinner_char);

// Draws a rule titled `text` (shown literally, never read as markup) when
// rules are enabled and the text is new and not empty; a plain line when
// the rule cannot be drawn. Returns what the caller keeps as last header.
std::string print_header_once(console::Console& console, const std::string& text, const std::string& last_header,
                              bool rules_enabled, const std::optional<std::string>& style = std::nullopt);

}  // namespace rovid_uve
