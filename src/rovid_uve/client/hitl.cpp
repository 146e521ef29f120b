#include "rovid_uve/client/hitl.hpp"

namespace rovid_uve {

base::Json HITLClient::approve(std::string_view request_id, const std::optional<std::string>& operator_input,
                               const std::optional<std::string>& run_id) {
  return post_decision(request_id, HITLDecision::APPROVED, operator_input, run_id);
}

base::Json HITLClient::reject(std::string_view request_id, const std::optional<std::string>& operator_input,
                              const std::optional<std::string>& run_id) {
  return post_decision(request_id, HITLDecision::REJECTED, operator_input, run_id);
}

base::Json HITLClient::skip(std::string_view request_id, const std::optional<std::string>& operator_input,
                            const std::optional<std::string>& run_id) {
  return post_decision(request_id, HITLDecision::SKIPPED, operator_input, run_id);
}

base::Json HITLClient::post_decision(std::string_view request_id, HITLDecision decision,
                                     const std::optional<std::string>& operator_input,
                                     const std::optional<std::string>& run_id) {
  base::Json body{{"request_id", std::string(request_id)}, {"decision", std::string(wire_value(decision))}};
  if (operator_input && !operator_input->empty()) body["operator_input"] = *operator_input;
  if (run_id && !run_id->empty()) body["run_id"] = *run_id;
  return request("POST", "/agents/hitl/decision", {.json = body});
}

base::Json HITLClient::list_pending() { return request("GET", "/agents/hitl/pending"); }

}  // namespace rovid_uve
