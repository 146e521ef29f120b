// Agent console messages: an agent's output, creation, update and deletion.
//
// Each operation has a styled form (a panel or one markup line in the
// success colours) used when RICH_AVAILABLE is true, and a plain form
// written as lines to the process's output stream (console::process_io())
// otherwise. Consoles, texts and panels come only from three internal
// factories (detail/display_internal.hpp), read anew at every call.
//
// An agent is given as its attributes (a JSON object): `name` and, for the
// creation message, `id` must be present; `model`, `type`, `framework` and
// `version` have defaults when absent; a present null shows as "None".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "console/console.hpp"
#include "console/panel.hpp"
#include "console/text.hpp"

namespace rovid_uve {

// Whether the console layer and its presets can be used; decided once when
// the program starts.
extern bool RICH_AVAILABLE;

// The default title of print_agent_created: ICON_AGENT, a blank, "Agent Created".
extern const std::string DEFAULT_AGENT_CREATED_TITLE;

// Panel titles are markup, like every panel title; the plain forms print
// them as they are.
void print_agent_output(std::string_view output, std::string_view title = "Agent Output");
void print_agent_created(const base::Json& agent,
                         std::string_view title = DEFAULT_AGENT_CREATED_TITLE);
void print_agent_updated(const base::Json& agent);
void print_agent_deleted(std::string_view agent_id);

// How the console factory makes a console (default: a console on the
// process's IOStreams). Replaceable, e.g. by a capture console in tests
// (through a base::ScopedOverride).
std::function<std::shared_ptr<console::Console>()>& console_factory();

}  // namespace rovid_uve
