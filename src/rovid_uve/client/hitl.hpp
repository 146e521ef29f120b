// Approval decisions for manual approval workflows: the requests waiting
// for a human, and one decision for one request.
//
//   for (const auto& pending : client.hitl.list_pending()) ...
//   client.hitl.approve(request_id, "Looks fine");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/hitl/base.hpp"

namespace rovid_uve {

class HITLClient : public BaseClient {
 public:
  using BaseClient::BaseClient;

  // POST /agents/hitl/decision with request_id, decision and, when not
  // empty, operator_input and run_id; the platform's answer as it is.
  base::Json approve(std::string_view request_id, const std::optional<std::string>& operator_input = std::nullopt,
                     const std::optional<std::string>& run_id = std::nullopt);
  base::Json reject(std::string_view request_id, const std::optional<std::string>& operator_input = std::nullopt,
                    const std::optional<std::string>& run_id = std::nullopt);
  base::Json skip(std::string_view request_id, const std::optional<std::string>& operator_input = std::nullopt,
                  const std::optional<std::string>& run_id = std::nullopt);
  // GET /agents/hitl/pending.
  base::Json list_pending();

 private:
  base::Json post_decision(std::string_view request_id, HITLDecision decision,
                           const std::optional<std::string>& operator_input, const std::optional<std::string>& run_id);
};

}  // namespace rovid_uve
