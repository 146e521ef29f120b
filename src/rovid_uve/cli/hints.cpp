#include "rovid_uve/cli/hints.hpp"

#include <memory>

#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/object.hpp"

namespace rovid_uve::cli {

namespace {

// The truth value of a stored session: None, false, empty texts and null
// pointers are false; any other value is true.
bool truthy(const std::any& value) {
  if (!value.has_value()) return false;
  if (const bool* b = std::any_cast<bool>(&value)) return *b;
  if (const std::string* s = std::any_cast<std::string>(&value)) return !s->empty();
  if (const std::shared_ptr<void>* p = std::any_cast<std::shared_ptr<void>>(&value)) return *p != nullptr;
  return true;
}

}  // namespace

bool in_slash_mode(const Context* ctx) {
  if (!ctx || !ctx->obj) return false;
  const std::any* session = ctx->obj->find("_slash_session");
  return session && truthy(*session);
}

std::optional<std::string> command_hint(const std::optional<std::string>& cli_command,
                                        const std::optional<std::string>& slash_command, const Context* ctx) {
  if (in_slash_mode(ctx)) {
    if (!slash_command || slash_command->empty()) return std::nullopt;
    if (slash_command->front() == '/') return *slash_command;
    return "/" + *slash_command;
  }
  if (!cli_command || cli_command->empty()) return std::nullopt;
  return "zid " + *cli_command;
}

std::optional<std::string> format_command_hint(const std::optional<std::string>& command,
                                               const std::optional<std::string>& description) {
  if (!command || command->empty()) return std::nullopt;
  std::string out = "[" + std::string(HINT_COMMAND_STYLE) + "]" + *command + "[/]";
  if (description && !description->empty()) {
    out += "  [" + std::string(HINT_DESCRIPTION_COLOR) + "]" + *description + "[/" +
           std::string(HINT_DESCRIPTION_COLOR) + "]";
  }
  return out;
}

}  // namespace rovid_uve::cli
