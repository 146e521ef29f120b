// An agent's run history: its runs page by page as summaries, and one run
// in full with the events the platform stored while it ran.
//
//   AgentRunsClient& runs = client.agents.runs();
//   RunsPage page = runs.list_runs(agent_id, {.limit = 50});
//   RunWithOutput run = runs.get_run(agent_id, page.data.front().id);
#pragma once

#include <string_view>

#include "rovid_uve/client/base.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace rovid_uve {

struct RunsPaging {
  long long limit = 20;
  long long page = 1;
};

class AgentRunsClient : public BaseClient {
 public:
  using BaseClient::BaseClient;

  // GET /agents/<agent>/runs?limit=&page=. ValidationError "limit must be
  // between 1 and 100" / "page must be >= 1" before anything is sent.
  RunsPage list_runs(std::string_view agent_id, const RunsPaging& paging = {});
  // GET /agents/<agent>/runs/<run>.
  RunWithOutput get_run(std::string_view agent_id, std::string_view run_id);
};

}  // namespace rovid_uve
