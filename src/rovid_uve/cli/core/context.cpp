#include "rovid_uve/cli/core/context.hpp"

namespace rovid_uve::cli {

SlashSessionBinding::SlashSessionBinding(Context& ctx, std::any session) : obj_(ctx.obj) {
  if (!obj_) return;
  if (const std::any* current = obj_->find(kSlashSessionKey)) previous_ = *current;
  obj_->set(kSlashSessionKey, std::move(session));
}

SlashSessionBinding::~SlashSessionBinding() {
  if (obj_) restore_slash_session_context(*obj_, previous_);
}

void restore_slash_session_context(ContextObject& ctx_obj, const std::any& previous_session) {
  if (!previous_session.has_value()) {
    ctx_obj.erase(kSlashSessionKey);
  } else {
    ctx_obj.set(kSlashSessionKey, previous_session);
  }
}

void handle_best_effort_check(const std::function<void()>& check_func) {
  try {
    check_func();
  } catch (const CommandError&) {
    throw;
  } catch (const Abort&) {
    throw;
  } catch (const Exit&) {
    throw;
  } catch (const std::exception&) {
    // Network failures, missing resources and bad answers do not stop the
    // command: it goes on as if there were no duplicate.
  }
}

}  // namespace rovid_uve::cli
