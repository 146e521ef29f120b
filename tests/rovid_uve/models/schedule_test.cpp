// Cron configuration, schedule responses and scheduled runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/record.hpp"
#include "support/record_failures.hpp"
#include "rovid_uve/models/schedule.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using zid_test::failures_of;
using rovid_uve::ScheduleConfig;
using rovid_uve::ScheduleResponse;
using rovid_uve::ScheduleRunResponse;
using rovid_uve::ScheduleRunResult;

TEST(ScheduleConfig, CronRoundTrips) {
  const struct {
    const char* line;
    const char* fields[5];
    const char* back;
  } cases[] = {
      {"0 9 * * 1-5", {"0", "9", "*", "*", "1-5"}, "0 9 * * 1-5"},
      {" 0\t9  *\t* 1-5\n", {"0", "9", "*", "*", "1-5"}, "0 9 * * 1-5"},
      {"*/5 9-17 1,15 * 0", {"*/5", "9-17", "1,15", "*", "0"}, "*/5 9-17 1,15 * 0"},
      {"99 noon ? JAN mon", {"99", "noon", "?", "JAN", "mon"}, "99 noon ? JAN mon"},
      {"\u00a00\u20039\u3000*\x1f*\u00851", {"0", "9", "*", "*", "1"}, "0 9 * * 1"},
  };
  for (const auto& c : cases) {
    const auto cfg = ScheduleConfig::from_cron_string(c.line);
    EXPECT_EQ(cfg.minute, c.fields[0]);
    EXPECT_EQ(cfg.hour, c.fields[1]);
    EXPECT_EQ(cfg.day_of_month, c.fields[2]);
    EXPECT_EQ(cfg.month, c.fields[3]);
    EXPECT_EQ(cfg.day_of_week, c.fields[4]);
    EXPECT_EQ(cfg.to_cron_string(), c.back);
    EXPECT_EQ(ScheduleConfig::from_cron_string(cfg.to_cron_string()), cfg);
  }
}

TEST(ScheduleConfig, RejectsOtherFieldCounts) {
  const struct {
    const char* line;
    int count;
  } cases[] = {{"", 0}, {" \t\n", 0}, {"0 0 9 * * 1", 6}, {"0 9 * *", 4}, {"0\u200b9 * * *", 4}};
  for (const auto& c : cases) {
    EXPECT_THAT([&] { ScheduleConfig::from_cron_string(c.line); },
                ThrowsMessage<base::ValueError>(
                    StrEq("Invalid cron string: expected 5 fields, got " + std::to_string(c.count)))) << c.line;
  }
}

TEST(ScheduleConfig, MappingForms) {
  EXPECT_EQ(ScheduleConfig::from_json(Json::object()).to_cron_string(), "* * * * *");
  EXPECT_EQ(ScheduleConfig{}.to_cron_string(), "* * * * *");
  const auto cfg = ScheduleConfig::from_json(Json{{"hour", "9"}, {"second", "30"}, {"minute", "0"}});
  EXPECT_EQ(base::dumps(cfg.to_json()),
            R"({"minute": "0", "hour": "9", "day_of_month": "*", "month": "*", "day_of_week": "*"})");
  EXPECT_EQ(cfg.model_fields_set, (rovid_uve::FieldsSet{"hour", "minute"}));
  // A blank inside a field is joined unchanged and no longer parses back.
  ScheduleConfig spaced;
  spaced.minute = "0 30";
  EXPECT_EQ(spaced.to_cron_string(), "0 30 * * * *");
  EXPECT_THROW(ScheduleConfig::from_cron_string(spaced.to_cron_string()), base::ValueError);
  EXPECT_EQ(failures_of([] { ScheduleConfig::from_json(Json{{"minute", 0}, {"hour", nullptr}}); }),
            (std::vector<std::string>{"minute: Input should be a valid string", "hour: Input should be a valid string"}));
}

Json schedule_json() {
  return Json{{"id", "s1"},
              {"next_run_time", "2024-03-02T09:00:00Z"},
              {"agent_id", "top-level-dropped"},
              {"metadata", {{"agent_id", "a1"}, {"input", "Daily report"}, {"schedule", {{"minute", "0"}, {"hour", "9"}}}}}};
}

TEST(ScheduleResponse, DerivedValuesAndDebugForm) {
  const auto s = ScheduleResponse::from_json(schedule_json());
  EXPECT_EQ(*s.agent_id(), "a1");
  EXPECT_EQ(*s.input(), "Daily report");
  EXPECT_EQ(s.schedule_config()->to_cron_string(), "0 9 * * *");
  EXPECT_EQ(s.repr(), "ScheduleResponse(id='s1', next_run_time='2024-03-02T09:00:00Z', agent_id='a1')");
  EXPECT_EQ(s.str(), s.repr());
  EXPECT_FALSE(s.model_fields_set.contains("agent_id"));

  Json bare{{"id", "s2"}, {"next_run_time", ""}, {"time_until_next_run", "in 5 minutes"},
            {"created_at", "2024-03-01T08:00:00+00:00"}};
  const auto b = ScheduleResponse::from_json(bare);
  EXPECT_FALSE(b.agent_id() || b.input() || b.schedule_config());
  EXPECT_EQ(b.repr(),
            "ScheduleResponse(id='s2', time_until_next_run='in 5 minutes', "
            "created_at=datetime.datetime(2024, 3, 1, 8, 0, tzinfo=datetime.timezone.utc))");
  EXPECT_EQ(base::dumps(b.to_json()),
            R"({"id": "s2", "next_run_time": "", "time_until_next_run": "in 5 minutes", "metadata": null, )"
            R"("created_at": "2024-03-01T08:00:00+00:00", "updated_at": null})");
}

TEST(ScheduleResponse, ReportsNestedFailures) {
  Json j = schedule_json();
  j["metadata"].erase("schedule");
  j["metadata"]["input"] = 3;
  j.erase("id");
  j["created_at"] = "yesterday";
  EXPECT_EQ(failures_of([&] { ScheduleResponse::from_json(j); }),
            (std::vector<std::string>{
                "id: Field required", "metadata.input: Input should be a valid string",
                "metadata.schedule: Field required",
                "created_at: Input should be a valid datetime, Invalid isoformat string: 'yesterday'"}));
}

Json run_json() {
  return Json{{"id", "r7"},
              {"agent_id", "a1"},
              {"schedule_id", "s1"},
              {"status", "success"},
              {"run_type", "schedule"},
              {"started_at", "2024-03-01T09:00:00Z"},
              {"completed_at", "2024-03-01T09:01:05Z"},
              {"config", {{"minute", "0"}, {"hour", "9"}}}};
}

TEST(ScheduleRunResponse, DurationAndDebugForm) {
  const auto run = ScheduleRunResponse::from_json(run_json());
  EXPECT_EQ(run.repr(),
            "ScheduleRunResponse(id='r7', status='success', started_at='2024-03-01T09:00:00+00:00', "
            "duration='00:01:05')");
  ASSERT_TRUE(run.config.has_value());
  EXPECT_EQ(std::get<ScheduleConfig>(*run.config).to_cron_string(), "0 9 * * *");

  using namespace std::chrono_literals;
  const struct {
    std::chrono::microseconds span;
    const char* text;
  } cases[] = {{61s, "00:01:01"},     {59999ms, "00:00:59"},         {900ms, "00:00:00"},
               {26h + 2min + 3s, "26:02:03"}, {100h, "100:00:00"}, {-1s, "-1:59:59"},
               {-3601s, "-2:59:59"},  {-500ms, "00:00:00"},          {3723s, "01:02:03"}};
  auto changed = run;
  for (const auto& c : cases) {
    changed.completed_at = *changed.started_at + c.span;
    EXPECT_EQ(*changed.duration(), c.text);
  }
  changed.completed_at.reset();
  EXPECT_FALSE(changed.duration().has_value());
  EXPECT_EQ(changed.repr(), "ScheduleRunResponse(id='r7', status='success', started_at='2024-03-01T09:00:00+00:00')");
  changed.started_at.reset();
  EXPECT_EQ(changed.repr(), "ScheduleRunResponse(id='r7', status='success')");

  Json mixed = run_json();
  mixed["completed_at"] = "2024-03-01T09:01:05";
  const auto m = ScheduleRunResponse::from_json(mixed);
  EXPECT_THROW(m.duration(), base::TypeError);
  EXPECT_THROW(m.repr(), base::TypeError);
}

TEST(ScheduleRunResponse, ConfigFormsAndFailures) {
  Json j = run_json();
  j["config"] = Json{{"model", "gpt"}, {"minute", "0"}};
  const auto plain = ScheduleRunResponse::from_json(j);
  EXPECT_EQ(std::get<Json>(*plain.config), (Json{{"model", "gpt"}, {"minute", "0"}}));
  EXPECT_EQ(base::dumps(rovid_uve::to_json(*plain.config)), R"({"model": "gpt", "minute": "0"})");

  j["config"] = Json{{"model", 4}};
  j["status"] = "running";
  j.erase("agent_id");
  EXPECT_EQ(failures_of([&] { ScheduleRunResponse::from_json(j); }),
            (std::vector<std::string>{"agent_id: Field required",
                                      "status: Input should be 'started', 'success', 'failed', 'cancelled', "
                                      "'aborted' or 'unavailable'",
                                      "config.model: Input should be a valid string"}));
}

TEST(ScheduleRunResult, OutputChunks) {
  Json j = run_json();
  j["status"] = "failed";
  j["output"] = Json::array({Json::object(), Json{{"event_type", "x"}}, Json{{"k", 1}}});
  const auto r = ScheduleRunResult::from_json(j);
  EXPECT_EQ(r.repr(), "ScheduleRunResult(id='r7', status='failed', output_chunks=3)");
  EXPECT_EQ(r.to_json().at("output").size(), 3u);
  const std::vector<std::string> keys = [&] {
    std::vector<std::string> k;
    const Json form = r.to_json();
    for (auto it = form.begin(); it != form.end(); ++it) k.push_back(it.key());
    return k;
  }();
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "agent_id", "schedule_id", "status", "run_type", "started_at",
                                            "completed_at", "input", "config", "output", "created_at",
                                            "updated_at"}));
  j["output"] = nullptr;
  EXPECT_EQ(ScheduleRunResult::from_json(j).repr(), "ScheduleRunResult(id='r7', status='failed', output_chunks=0)");
  j["output"] = Json::array();
  EXPECT_EQ(ScheduleRunResult::from_json(j).repr(), "ScheduleRunResult(id='r7', status='failed', output_chunks=0)");
  j["output"] = Json::array({"x"});
  EXPECT_EQ(failures_of([&] { ScheduleRunResult::from_json(j); }),
            std::vector<std::string>{"output.0: Input should be a valid dictionary"});
}

}  // namespace
