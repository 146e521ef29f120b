// Whole round trips against the loopback platform: approval requests arrive
// in a run's event stream, the handler decides and posts while the stream
// goes on (the stream only continues once the platform has the decision),
// and a late callback answer is never posted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "base/datetime.hpp"
#include "http/session.hpp"
#include "rovid_uve/hitl/remote_fixture.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::HITLDecision;
using rovid_uve::HITLRequest;
using rovid_uve::HITLResponse;
using rovid_uve::RemoteHITLHandler;
using ::testing::ElementsAre;

std::string sse(const Json& event) { return "data: " + base::dumps(event) + "\n\n"; }

bool is_pending(const Json& event) {
  const Json hitl = event.value("metadata", Json::object()).value("hitl", Json::object());
  return hitl.value("required", Json()) == Json(true) && hitl.value("decision", Json()) == Json("pending");
}

class RoundTripTest : public RemoteHandlerTest {
 protected:
  // Serves a run stream of these chunks; a chunk waits for the decision of
  // the request named beside it.
  void serve(const std::vector<std::pair<Json, std::string>>& events) {
    std::vector<Reply::Chunk> chunks;
    for (const auto& [event, after] : events) {
      Reply::Chunk chunk{sse(event)};
      if (!after.empty()) chunk.gate = gate(after);
      chunks.push_back(std::move(chunk));
    }
    server_.on("POST", "/agents/a1/run", Reply::streamed(std::move(chunks), "text/event-stream"));
    server_.on("POST", "/agents/hitl/decision", [this](const RecordedRequest& request) {
      {
        std::lock_guard lock(mutex_);
        decisions_.push_back(request.body);
      }
      gate(request.json().value("request_id", ""))->open();
      return ok();
    });
  }

  std::shared_ptr<Gate> gate(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& g = gates_[id];
    if (!g) g = std::make_shared<Gate>();
    return g;
  }

  // Reads the run's stream as a hosted run does, handing pending approval
  // events to the handler; returns the events read.
  int run(RemoteHITLHandler& handler) {
    auto response = client_.http_session()->stream("POST", "/agents/a1/run", {.json = Json{{"input", "go"}}});
    int count = 0;
    for (const auto& event : rovid_uve::iter_sse_events(response, 60)) {
      const Json data = base::loads(event.data);
      if (is_pending(data)) handler.handle_hitl_event(data);
      ++count;
    }
    response.close();
    handler.wait_for_pending_decisions(30);
    return count;
  }

  std::vector<std::string> decisions() {
    std::lock_guard lock(mutex_);
    return decisions_;
  }

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
  std::vector<std::string> decisions_;
};

TEST_F(RoundTripTest, TheCallbackApprovesRejectsAndSkipsWhileTheStreamGoesOn) {
  serve({{pending_event("r-approve", "read_file"), ""},
         {pending_event("r-reject", "delete_file"), "r-approve"},
         {pending_event("r-skip", "lint"), "r-reject"},
         {Json{{"metadata", {{"kind", "final_response"}}}, {"content", "done"}}, "r-skip"}});
  RemoteHITLHandler handler(client_, {.callback = [](const HITLRequest& request) -> HITLResponse {
                                        if (request.tool_name == "read_file") return {HITLDecision::APPROVED, "looks safe"};
                                        if (request.tool_name == "delete_file") return {HITLDecision::REJECTED, "destructive"};
                                        return {HITLDecision::SKIPPED};
                                      },
                                      .auto_approve = false});
  EXPECT_EQ(run(handler), 4);
  EXPECT_THAT(decisions(),
              ElementsAre(R"({"request_id": "r-approve", "decision": "approved", "operator_input": "looks safe"})",
                          R"({"request_id": "r-reject", "decision": "rejected", "operator_input": "destructive"})",
                          R"({"request_id": "r-skip", "decision": "skipped"})"));
}

TEST_F(RoundTripTest, ALateAnswerIsNeverPosted) {
  const std::string expired = (base::DateTime::now_utc() - base::DateTime::Micros(1000000)).isoformat();
  serve({{pending_event("r-late", "deploy", Json{{"timeout_at", expired}}), ""},
         {Json{{"content", "done"}}, "r-late"}});
  auto answered = std::make_shared<Gate>();
  {
    RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                          gate("callback")->wait(30);
                                          answered->open();
                                          return HITLResponse{HITLDecision::APPROVED, "too late"};
                                        },
                                        .auto_approve = false});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(handler), 2);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, 5.0);  // the deadline: 5 seconds at least
    EXPECT_LT(took, 5.6);
    EXPECT_THAT(decisions(),
                ElementsAre(R"({"request_id": "r-late", "decision": "rejected", "operator_input": "Callback timeout"})"));
    gate("callback")->open();
    EXPECT_TRUE(answered->wait(5));
  }
  // The handler is gone and joined the callback's thread: its answer went nowhere.
  EXPECT_EQ(decisions().size(), 1u);
  EXPECT_EQ(server_.request_count(), 2u);
}

}  // namespace
}  // namespace zid_test
