// A remote approval handler's world: the loopback platform, a client whose
// waits take no time (every wait is recorded), the handler's log lines, and
// small builders of approval events and requests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/env.hpp"
#include "base/json.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/hitl/detail/remote_internal.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "support/loopback_server.hpp"

namespace zid_test {

using Access = rovid_uve::detail::RemoteHITLHandlerAccess;

inline base::Json pending_event(std::string request_id, std::string tool = "search",
                                base::Json extra_hitl = base::Json::object()) {
  base::Json hitl{{"required", true}, {"decision", "pending"}, {"request_id", std::move(request_id)}};
  for (auto& [k, v] : extra_hitl.items()) hitl[k] = v;
  return base::Json{{"metadata", {{"hitl", hitl}, {"tool_info", {{"name", std::move(tool)}, {"args", {{"q", "x"}}}}}}}};
}

inline rovid_uve::HITLRequest make_request(std::string id, base::Json timeout_seconds = 180,
                                           std::string timeout_at = "", std::string tool = "search") {
  return rovid_uve::HITLRequest(std::move(id), std::move(tool), base::Json::object(), std::move(timeout_at),
                                std::move(timeout_seconds), base::Json::object(), base::Json::object());
}

// The messages of the captured records at one level.
inline std::vector<std::string> at_level(const base::logging::Capture& capture, int level) {
  std::vector<std::string> out;
  for (const auto& e : capture.entries()) {
    if (e.level == level) out.push_back(e.message);
  }
  return out;
}

class RemoteHandlerTest : public ::testing::Test {
 protected:
  RemoteHandlerTest() { clock_->draw_at = 0.5; }  // transport back-off without jitter: 0.5, 1, 2

  // Waits recorded by the handler between its attempts: the transport's own
  // back-off waits are 0.5, 1 and 2 after its failed tries and are told
  // apart by their position, so tests read them from handler logs instead.
  std::vector<double> waits() { return clock_->waits(); }

  LoopbackServer server_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  RestClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false, .timing = fake_timing(clock_)}};
  base::env::ScopedVar auto_env_{"VIRAV_HITL_AUTO_APPROVE", std::nullopt};
  base::logging::Capture log_{"rovid_uve.hitl.remote", base::logging::DEBUG};
};

// Replies repeated n times.
inline std::vector<Reply> times(std::size_t n, const Reply& reply) { return std::vector<Reply>(n, reply); }

inline std::vector<Reply> concat(std::vector<Reply> a, const std::vector<Reply>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Reply ok() { return Reply::json(base::Json{{"success", true}, {"data", {{"status", "ok"}}}}); }
inline Reply fail(int status, std::string detail = "nope") { return Reply::json(base::Json{{"detail", detail}}, status); }

}  // namespace zid_test
