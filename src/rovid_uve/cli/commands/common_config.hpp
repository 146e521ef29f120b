// What the configuration and account commands share: the branded header of
// their interactive screens and the connection check of an API URL and key.
//
//   render_branding_header(console, "[bold]ZID Configuration[/bold]");
//   if (!check_connection(url, key, console, {.extra_hint = hint})) ...;
//   auto [ok, reason] = check_connection_with_reason(url, key);
//   // reason: "" | "connection_failed: <error>" | "api_failed: <error>"
//
// A check builds its own client from the URL and key alone (so the client's
// fallbacks to ZID_API_URL / ZID_API_KEY and its default time-out apply),
// lists the agents once and closes the client on every way out. A failure
// to build the client is a connection failure; a failure of the listing is
// an API failure. The reason's form (code, ":", a blank, the error's text)
// is read by the palette and the full-screen accounts manager.
//
// Abort and Exit (the user stopping, or a request to end) are neither: they
// pass through unchanged, after the client is closed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.hpp"

namespace rovid_uve::cli {

struct CheckConnectionOptions {
  // A failure ends in Abort (carrying the failure as its cause) instead of
  // a returned false.
  bool abort_on_error = false;
  // Console markup printed after a failure's own lines when not empty.
  std::optional<std::string> extra_hint;
};

struct ConnectionReasonOptions {
  bool abort_on_error = false;
};

// (true, "") or (false, "<code>: <error text>").
using ConnectionCheckResult = std::pair<bool, std::string>;

// The product heading, an empty line, the welcome banner and a rule in the
// primary colour titled with `rule_text` (markup).
void render_branding_header(console::Console& console, std::string_view rule_text);

// Tests the URL and key and reports on `console`: "🔌 Testing connection..."
// then the success line with the number of agents found, or the failure
// lines (and the extra hint). A failure to close the client reaches the
// caller in place of the result.
bool check_connection(const std::string& api_url, const std::string& api_key, console::Console& console,
                      const CheckConnectionOptions& options = {});

// The same test, printing nothing; a failure to close the client is ignored.
// A connection failure is logged at debug level on
// "rovid_uve.cli.commands.common_config".
ConnectionCheckResult check_connection_with_reason(const std::string& api_url, const std::string& api_key,
                                                   const ConnectionReasonOptions& options = {});

}  // namespace rovid_uve::cli
