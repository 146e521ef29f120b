// Palette binding and the best-effort check of the command line.
//
// While the command palette runs a command, the command context object
// holds the palette session under "_slash_session"; code that asks whether
// it runs inside the palette looks there. A binding puts a session there for
// the length of a scope and puts the previous one back (or removes the key)
// when the scope ends, also by an error, so bindings nest.
#pragma once

#include <any>
#include <functional>
#include <optional>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

inline constexpr std::string_view kSlashSessionKey = "_slash_session";

class SlashSessionBinding {
 public:
  // Active only when the context carries an object.
  SlashSessionBinding(Context& ctx, std::any session);
  ~SlashSessionBinding();
  SlashSessionBinding(const SlashSessionBinding&) = delete;
  SlashSessionBinding& operator=(const SlashSessionBinding&) = delete;

 private:
  std::shared_ptr<ContextObject> obj_;
  std::any previous_;
};

// Runs `block` with `session` bound (see SlashSessionBinding).
template <class F>
decltype(auto) bind_slash_session_context(Context& ctx, std::any session, F&& block) {
  SlashSessionBinding binding(ctx, std::move(session));
  return std::forward<F>(block)();
}

// Puts `previous_session` back under "_slash_session", or removes the key
// when it is empty.
void restore_slash_session_context(ContextObject& ctx_obj, const std::any& previous_session);

// Runs a duplicate or existence check whose failures must not stop the
// command: a CommandError (the check found a duplicate) passes through, as
// do Abort and Exit; any other error is ignored silently.
void handle_best_effort_check(const std::function<void()>& check_func);

}  // namespace rovid_uve::cli
