// Schedules, run history and approval decisions against the loopback
// platform: requests as the server sees them, handles and their debug forms.
#include "rovid_uve/client/schedules.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/agents/agent.hpp"
#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/hitl.hpp"
#include "support/loopback_server.hpp"
#include "support/outcome.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::Reply;

Json envelope(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }

const Json kCron{{"minute", "0"}, {"hour", "9"}, {"day_of_month", "*"}, {"month", "*"}, {"day_of_week", "1-5"}};

Json schedule_record(const std::string& id, const std::string& input = "Digest") {
  return Json{{"id", id},
              {"next_run_time", "2024-03-02T09:00:00Z"},
              {"metadata", Json{{"agent_id", "a1"}, {"input", input}, {"schedule", kCron}}},
              {"created_at", "2024-03-01T08:00:00+00:00"}};
}

Json run_record(const std::string& id) {
  return Json{{"id", id},
              {"agent_id", "a1"},
              {"schedule_id", "s1"},
              {"status", "success"},
              {"started_at", "2024-03-01T09:00:00+00:00"},
              {"completed_at", "2024-03-01T09:01:05+00:00"}};
}

template <class Client>
class PlatformTest : public ::testing::Test {
 protected:
  static std::string error_of(const std::function<void()>& fn) { return zid_test::typed_error_of(fn); }
  zid_test::LoopbackServer server_;
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  Client client_{{.api_url = server_.url(), .api_key = "k", .load_env = false,
                  .timing = zid_test::fake_timing(clock_)}};
};

using ScheduleClientTest = PlatformTest<ScheduleClient>;

TEST(SchedulePayloads, NormalizeEveryForm) {
  const std::string five = base::dumps(kCron);
  EXPECT_EQ(base::dumps(*normalize_schedule(ScheduleConfig{.minute = "0", .hour = "9", .day_of_week = "1-5"})), five);
  EXPECT_EQ(base::dumps(*normalize_schedule(Json{{"day_of_week", "1-5"}, {"minute", "0"}, {"hour", "9"}, {"x", "y"}})),
            five);
  EXPECT_EQ(base::dumps(*normalize_schedule(Json(" 0\t9  * *  1-5 "))), five);
  EXPECT_FALSE(normalize_schedule(std::monostate{}));
  EXPECT_FALSE(normalize_schedule(Json(nullptr)));
  EXPECT_EQ(normalize_schedule(Json::object())->dump(),
            R"({"minute":"*","hour":"*","day_of_month":"*","month":"*","day_of_week":"*"})");
  for (const auto& [value, type] : {std::pair{Json(5), "int"}, {Json::array(), "list"}, {Json(true), "bool"}}) {
    EXPECT_THROW(
        {
          try {
            normalize_schedule(value);
          } catch (const base::TypeError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("schedule must be ScheduleConfig, dict, or str, got ") + type);
            throw;
          }
        },
        base::TypeError);
  }
  EXPECT_THROW(normalize_schedule(Json("0 9 * *")), base::ValueError);
  const ScheduleListParams limited{.limit = 10, .agent_id = "a"};
  EXPECT_EQ(limited.to_query_params().dump(), R"({"limit":10,"agent_id":"a"})");
  EXPECT_EQ(ScheduleListParams{.page = 0}.to_query_params().dump(), R"({"page":0})");
}

TEST_F(ScheduleClientTest, CreateListUpdateDelete) {
  server_.on("POST", "/agents/a1/schedule", Reply::json(envelope(Json{{"schedule_id", "s1"}})));
  server_.on("GET", "/agents/schedules/s1", Reply::json(envelope(schedule_record("s1"))));
  const Schedule created = client_.create("a1", "Digest", Json("0 9 * * 1-5"));
  EXPECT_EQ(server_.requests()[0].body, R"({"input": "Digest", "schedule": )" + base::dumps(kCron) + "}");
  EXPECT_EQ(created.repr(), "Schedule(id='s1', agent_id='a1', next_run_time='2024-03-02T09:00:00Z', "
                            "created_at=datetime.datetime(2024, 3, 1, 8, 0, tzinfo=datetime.timezone.utc))");
  EXPECT_EQ(created._client, &client_);

  server_.on("GET", "/agents/schedules", Reply::json({{"success", true},
                                                      {"data", Json::array({schedule_record("s1"), schedule_record("s2")})},
                                                      {"total", 2}, {"has_next", false}}));
  const ScheduleListResult page = client_.list({.limit = 5});
  EXPECT_EQ(server_.last_request().target, "/agents/schedules?limit=5");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[-1].id, "s2");
  EXPECT_EQ(page.total, 2);
  EXPECT_FALSE(page.page);
  client_.list();
  EXPECT_EQ(server_.last_request().target, "/agents/schedules");

  // Update with only an hour: the other fields become "*", the input stays.
  server_.on("PUT", "/agents/schedules/s1", Reply::json(envelope(schedule_record("s1", "Digest"))));
  created.update({.schedule = Json{{"hour", "10"}}});
  EXPECT_EQ(server_.last_request().body,
            R"({"input": "Digest", "schedule": {"minute": "*", "hour": "10", "day_of_month": "*", "month": "*", )"
            R"("day_of_week": "*"}})");
  client_.update("s1", {.input = ""});
  EXPECT_EQ(server_.last_request().body, R"({"input": "", "schedule": )" + base::dumps(kCron) + "}");

  server_.on("DELETE", "/agents/schedules/s1", Reply::status_only(204));
  created.delete_();
  EXPECT_EQ(server_.last_request().method, "DELETE");
}

TEST_F(ScheduleClientTest, Failures) {
  const std::size_t before = server_.request_count();
  EXPECT_EQ(error_of([&] { client_.create("a1", "x", std::monostate{}); }), "ValueError: schedule is required");
  EXPECT_EQ(server_.request_count(), before);
  server_.on("POST", "/agents/a1/schedule", Reply::json(envelope(Json{{"schedule_id", ""}})));
  EXPECT_EQ(error_of([&] { client_.create("a1", "x", Json("* * * * *")); }),
            "APIError: Missing schedule_id in create response");
  EXPECT_EQ(server_.request_count(), before + 1);
  server_.on("GET", "/agents/schedules/gone", Reply::json(envelope(nullptr)));
  EXPECT_EQ(error_of([&] { client_.get("gone"); }), "NotFoundError: Schedule not found: gone");
  server_.on("GET", "/agents/schedules/bare", Reply::json(envelope(Json{{"id", "bare"}})));
  EXPECT_EQ(error_of([&] { client_.update("bare", {.schedule = Json("* * * * *")}); }),
            "ValueError: Schedule bare has missing input metadata and no input parameter provided. Please provide an "
            "input value to update this schedule.");
  EXPECT_EQ(error_of([&] { client_.update("bare", {.input = "x"}); }),
            "ValueError: Schedule bare has missing metadata and no schedule parameter provided. Please provide a full "
            "schedule configuration to update this schedule.");
  const Schedule unbound("s9");
  EXPECT_EQ(error_of([&] { unbound.delete_(); }),
            "RuntimeError: No client available. Use client.schedules.get() to get a client-connected schedule.");
  Schedule no_agent = Schedule::from_response(ScheduleResponse::from_json(Json{{"id", "s3"}}), &client_);
  EXPECT_EQ(error_of([&] { no_agent.list_runs(); }), "ValueError: Schedule has no agent_id");
}

TEST_F(ScheduleClientTest, RunsOfSchedulesAndTheirResults) {
  server_.on("GET", "/agents/a1/runs", Reply::json({{"success", true}, {"data", Json::array({run_record("r7")})}}));
  const Schedule schedule = Schedule::from_response(ScheduleResponse::from_json(schedule_record("s1")), &client_);
  const ScheduleRunListResult runs = schedule.list_runs({.status = "success", .limit = 5, .page = 0});
  EXPECT_EQ(server_.last_request().target, "/agents/a1/runs?run_type=schedule&schedule_id=s1&status=success&limit=5&page=0");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].repr(), "ScheduleRun(id='r7', status='success', started_at='2024-03-01T09:00:00+00:00', "
                            "duration='00:01:05')");
  client_.list_runs("a1");
  EXPECT_EQ(server_.last_request().target, "/agents/a1/runs?run_type=schedule");

  Json result = run_record("r7");
  result["output"] = Json::array({Json{{"content", "hi"}}});
  server_.on("GET", "/agents/a1/runs/r7", Reply::json(envelope(result)));
  const ScheduleRunResult full = runs[0].get_result();
  ASSERT_TRUE(full.output);
  EXPECT_EQ(full.output->size(), 1u);

  // The per-agent view puts the agent's current id in.
  Agent agent("helper", "x");
  agent.id = "a2";
  AgentScheduleManager manager(agent, client_);
  server_.on("GET", "/agents/a2/runs", Reply::json(envelope(Json::array())));
  manager.list_runs("s5");
  EXPECT_EQ(server_.last_request().target, "/agents/a2/runs?run_type=schedule&schedule_id=s5");
  agent.id = "a3";
  server_.on("GET", "/agents/schedules", Reply::json(envelope(Json::array())));
  manager.list();
  EXPECT_EQ(server_.last_request().target, "/agents/schedules?agent_id=a3");
}

TEST_F(ScheduleClientTest, IdsAreOneEncodedSegment) {
  server_.on("GET", "/agents/*", Reply::json(envelope(schedule_record("x"))));
  client_.get("a/../b?");
  EXPECT_EQ(server_.last_request().target, "/agents/schedules/a%2F..%2Fb%3F");
  server_.on("DELETE", "/agents/*", Reply::status_only(204));
  client_.delete_("..");
  EXPECT_EQ(server_.last_request().target, "/agents/schedules/%2E%2E");
}

using AgentRunsClientTest = PlatformTest<AgentRunsClient>;

Json summary(const std::string& id, Json schedule_id = nullptr) {
  return Json{{"id", id},
              {"agent_id", "11111111-1111-1111-1111-111111111111"},
              {"run_type", "manual"},
              {"schedule_id", std::move(schedule_id)},
              {"status", "success"},
              {"started_at", "2024-03-01T09:00:00+00:00"},
              {"created_at", "2024-03-01T09:00:00+00:00"},
              {"updated_at", "2024-03-01T09:00:00+00:00"}};
}

TEST_F(AgentRunsClientTest, PagesAndRepairsRunItems) {
  const std::string run_a = "aaaaaaaa-0000-0000-0000-000000000001", run_b = "aaaaaaaa-0000-0000-0000-000000000002";
  server_.on("GET", "/agents/ag/runs", Reply::json({{"success", true}, {"data", Json::array({summary(run_a, "None"), summary(run_b, "")})}}));
  const RunsPage page = client_.list_runs("ag");
  EXPECT_EQ(server_.last_request().target, "/agents/ag/runs?limit=20&page=1");
  ASSERT_EQ(page.data.size(), 2u);
  EXPECT_FALSE(page.data[0].schedule_id);
  EXPECT_EQ(page.data[1].config, Json::object());
  EXPECT_EQ(page.total, 0);
  EXPECT_EQ(page.limit, 20);
  EXPECT_FALSE(page.has_next);

  server_.on("GET", "/agents/ag/runs", Reply::json(Json::array({summary(run_a)})));
  EXPECT_EQ(client_.list_runs("ag", {.limit = 100}).data.size(), 1u);
  const std::size_t sent = server_.request_count();
  EXPECT_EQ(error_of([&] { client_.list_runs("ag", {.limit = 0, .page = 0}); }),
            "ValidationError: limit must be between 1 and 100");
  EXPECT_EQ(error_of([&] { client_.list_runs("ag", {.limit = 101}); }), "ValidationError: limit must be between 1 and 100");
  EXPECT_EQ(error_of([&] { client_.list_runs("ag", {.page = 0}); }), "ValidationError: page must be >= 1");
  EXPECT_EQ(server_.request_count(), sent);

  Json detail = summary(run_a);
  detail["output"] = nullptr;
  server_.on("GET", "/agents/ag/runs/" + run_a, Reply::json(envelope(detail)));
  const RunWithOutput run = client_.get_run("ag", run_a);
  EXPECT_TRUE(run.output.empty());
  EXPECT_EQ(server_.last_request().target, "/agents/ag/runs/" + run_a);
}

using HITLClientTest = PlatformTest<HITLClient>;

TEST_F(HITLClientTest, DecisionBodiesAndPendingList) {
  server_.on("POST", "/agents/hitl/decision", Reply::json(envelope(Json{{"status", "ok"}})));
  EXPECT_EQ(client_.approve("req-1"), (Json{{"status", "ok"}}));
  EXPECT_EQ(server_.last_request().body, R"({"request_id": "req-1", "decision": "approved"})");
  client_.reject("req-2", "too risky", "run-9");
  EXPECT_EQ(server_.last_request().body,
            R"({"request_id": "req-2", "decision": "rejected", "operator_input": "too risky", "run_id": "run-9"})");
  client_.skip("req-3", "", "");
  EXPECT_EQ(server_.last_request().body, R"({"request_id": "req-3", "decision": "skipped"})");
  server_.on("GET", "/agents/hitl/pending", Reply::json(envelope(Json::array())));
  EXPECT_EQ(client_.list_pending(), Json::array());
  server_.on("GET", "/agents/hitl/pending", Reply::json({{"detail", "no"}}, 403));
  EXPECT_EQ(error_of([&] { client_.list_pending(); }).substr(0, 15), "ForbiddenError:");
}

}  // namespace
