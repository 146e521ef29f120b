// What the local approval handlers need of the local agent runtime library's
// approval machinery. The runtime is not part of this program: its modules
// come from the runtime registry (utils/zid_runtime.hpp), empty unless an
// embedding application or a test installs them, and the handlers find
// these symbols there by name (utils/zid_imports.hpp):
//
//   BasePromptHandler      a PromptHandlerBaseClass: the base of prompt
//                          handlers; construct() runs its constructor on a
//                          new handler
//   ApprovalDecision       an ApprovalDecisionClass: builds decision records
//   ApprovalDecisionType   a DecisionTypeEnum: the decision kinds APPROVED,
//                          REJECTED, SKIPPED and the pending marker PENDING
//
// The runtime's approval manager asks its prompt handler for a decision on
// one of its own threads and, on a PENDING answer, waits until someone calls
// its resolve_pending_request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace rovid_uve::zid_runtime {

// A tool call that waits for a decision, as the runtime hands it over.
class ApprovalRequest : public Object {
 public:
  virtual std::string request_id() const = 0;
  // Text, or null when it has no value.
  virtual base::Json tool_name() const = 0;
  // Nothing when the request has no preview.
  virtual std::optional<base::Json> arguments_preview() const = 0;
  // May throw (base::AttributeError) when the request carries none.
  virtual base::Json context() const = 0;
};

// A member of the decision kinds: its name ("APPROVED") and text value
// ("approved").
class EnumMember : public Object {
 public:
  virtual std::string_view name() const = 0;
  virtual std::string_view value() const = 0;
};

class DecisionTypeEnum : public Class {
 public:
  // The member of that name; base::AttributeError when there is none.
  virtual std::shared_ptr<const EnumMember> member(std::string_view name) const = 0;
};

// The record a prompt handler answers with.
class ApprovalDecisionClass : public Class {
 public:
  virtual Symbol make(std::string request_id, std::shared_ptr<const EnumMember> decision,
                      std::optional<std::string> operator_input) const = 0;
};

// A prompt handler: asked by the approval manager, on one of the runtime's
// threads, for the decision on one request.
class PromptHandler : public Object {
 public:
  // `context_keys` is passed on by the runtime; the handlers here ignore it.
  virtual Symbol prompt_for_decision(const ApprovalRequest& request, int timeout_seconds,
                                     const std::optional<std::vector<std::string>>& context_keys = std::nullopt) = 0;
};

class PromptHandlerBaseClass : public Class {
 public:
  // The base class's constructor, without arguments, run on a new handler.
  virtual void construct(PromptHandler& handler) const = 0;
};

// The runtime's approval manager, as far as an outside waiter needs it.
class ApprovalManager : public Object {
 public:
  // Settles a pending request with "approved", "rejected" or "skipped";
  // throws when the request is not pending (any more).
  virtual void resolve_pending_request(const std::string& request_id, const std::string& decision,
                                       const std::optional<std::string>& operator_input) = 0;
};

}  // namespace rovid_uve::zid_runtime
