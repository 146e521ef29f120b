// The console approval prompt of local runs: the prompt handler that the
// local runtime's approval manager asks when a tool call needs a decision.
//
//   auto pause_resume = std::make_shared<PauseResumeCallback>();
//   auto handler = std::make_shared<LocalPromptHandler>(
//       LocalPromptHandlerOptions{.pause_resume_callback = pause_resume});
//
// It pauses the run's live display, prints the tool call (a rule titled
// "HITL Approval Request", the tool, its arguments preview and context when
// there are any), asks "Approve this tool call? (y/n/s)" with the default
// "y", resumes the display, and answers with the runtime's decision record:
// "y"/"yes" approve and "n"/"no" reject (the answer as operator input),
// anything else skips. With VIRAV_HITL_AUTO_APPROVE on (read at every
// request) it approves at once, asking nothing. There is no time limit: it
// waits for the operator. The end of input, or a failure while printing,
// fails the request (after the display was resumed); no decision is made up.
//
// Values from the request are printed as plain text: brackets in a tool's
// arguments are shown, not taken as style markup.
//
// Needs the local agent runtime: without it, construction throws
// base::ImportError "zuz_iradaz is required for local HITL. Install with:
// pip install 'rovid-uve[local]'".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/io.hpp"
#include "rovid_uve/hitl/callback.hpp"
#include "rovid_uve/hitl/local_runtime.hpp"

namespace console {
class Console;
}

namespace rovid_uve {

namespace detail {
struct LocalApprovalSymbols;
}

struct LocalPromptHandlerOptions {
  std::shared_ptr<PauseResumeCallback> pause_resume_callback;  // none: nothing is paused
  std::shared_ptr<console::IOStreams> io;                      // none: the process's
};

class LocalPromptHandler : public zid_runtime::PromptHandler {
 public:
  explicit LocalPromptHandler(LocalPromptHandlerOptions options = {});
  ~LocalPromptHandler() override;

  // Blocks the calling thread until the operator answers.
  zid_runtime::Symbol prompt_for_decision(
      const zid_runtime::ApprovalRequest& request, int timeout_seconds,
      const std::optional<std::vector<std::string>>& context_keys = std::nullopt) override;

 private:
  void print_request_info(const zid_runtime::ApprovalRequest& request);
  std::string ask();

  std::shared_ptr<const detail::LocalApprovalSymbols> symbols_;
  std::shared_ptr<PauseResumeCallback> pause_resume_;
  std::unique_ptr<console::Console> console_;
};

}  // namespace rovid_uve
