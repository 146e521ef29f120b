// Run history records (validation, durations, input previews), token usage
// and the run result's event dump.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/io.hpp"

#include <sstream>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/agent_runs.hpp"
#include "support/record_failures.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using zid_test::failures_of;
using rovid_uve::AgentRunResult;
using rovid_uve::RunsPage;
using rovid_uve::RunSummary;
using rovid_uve::RunWithOutput;
using rovid_uve::TokenUsage;
using namespace std::chrono_literals;

const char* kRunId = "0b5f3c0e-6f1d-4f5e-9d7a-2b8c9e0a1f23";
const char* kAgentId = "7D2C7A2E-1C4B-4A1A-9E55-0F3D2B1A9C88";

Json run_json() {
  return Json{{"id", kRunId},
              {"agent_id", kAgentId},
              {"run_type", "manual"},
              {"status", "success"},
              {"started_at", "2024-03-01T09:00:00Z"},
              {"created_at", "2024-03-01T09:00:00Z"},
              {"updated_at", "2024-03-01T09:05:00+00:00"}};
}

TEST(RunSummary, RequiredFieldsOnly) {
  const auto run = RunSummary::from_json(run_json());
  EXPECT_EQ(run.id, kRunId);
  EXPECT_EQ(run.agent_id, "7d2c7a2e-1c4b-4a1a-9e55-0f3d2b1a9c88");  // canonical text form
  EXPECT_EQ(run.started_at.isoformat(), "2024-03-01T09:00:00+00:00");
  EXPECT_FALSE(run.schedule_id || run.completed_at || run.input || run.config);
  EXPECT_FALSE(run.duration().has_value());
  EXPECT_EQ(run.duration_formatted(), "\u2014");
  EXPECT_EQ(run.input_preview(), "\u2014");
  EXPECT_EQ(run.model_fields_set.size(), 7u);
}

TEST(RunSummary, ReportsEveryFailingField) {
  Json bad = run_json();
  bad["id"] = "not-a-uuid";
  bad["run_type"] = "Manual";
  bad["status"] = "running";
  bad.erase("started_at");
  bad["config"] = Json::array();
  bad["input"] = 5;
  bad["extra"] = "dropped";
  const auto errors = failures_of([&] { RunSummary::from_json(bad); });
  const std::vector<std::string> expected{
      "id: Input should be a valid UUID, unable to parse string as a UUID",
      "run_type: Input should be 'manual' or 'schedule'",
      "status: Input should be 'started', 'success', 'failed', 'cancelled', 'aborted' or 'unavailable'",
      "started_at: Field required",
      "input: Input should be a valid string",
      "config: Input should be a valid dictionary",
  };
  EXPECT_EQ(errors, expected);
  try {
    RunSummary::from_json(bad);
  } catch (const base::RecordValidationError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("6 validation errors for RunSummary\nid\n  "));
  }
  EXPECT_EQ(failures_of([] { RunSummary::from_json(Json::array()); }),
            std::vector<std::string>{": Input should be a valid dictionary or instance of RunSummary"});
}

TEST(RunSummary, CompletedAfterStartedRule) {
  Json early = run_json();
  early["completed_at"] = "2024-03-01T08:59:59.999999Z";
  EXPECT_EQ(failures_of([&] { RunSummary::from_json(early); }),
            std::vector<std::string>{"completed_at: Value error, completed_at must be after started_at"});

  Json equal = run_json();
  equal["completed_at"] = "2024-03-01T10:00:00+01:00";  // the same instant
  EXPECT_EQ(RunSummary::from_json(equal).duration_formatted(), "00:00:00");

  Json no_start = run_json();
  no_start.erase("started_at");
  no_start["completed_at"] = "2000-01-01T00:00:00Z";
  EXPECT_EQ(failures_of([&] { RunSummary::from_json(no_start); }),
            std::vector<std::string>{"started_at: Field required"});

  Json mixed = run_json();
  mixed["completed_at"] = "2024-03-01T10:00:00";  // no offset against an aware start
  EXPECT_EQ(failures_of([&] { RunSummary::from_json(mixed); }),
            std::vector<std::string>{
                "completed_at: Type error, can't compare offset-naive and offset-aware datetimes"});
}

TEST(RunSummary, DurationFormatted) {
  const struct {
    std::chrono::microseconds span;
    const char* text;
  } cases[] = {
      {59999999us, "00:00:59"},
      {26h + 3min + 4700ms, "26:03:04"},
      {100h, "100:00:00"},
      {120h, "120:00:00"},
      {0us, "00:00:00"},
      {61s, "00:01:01"},
      {-90500ms, "-1:58:30"},
      {-1s, "-1:59:59"},
  };
  auto run = RunSummary::from_json(run_json());
  for (const auto& c : cases) {
    run.completed_at = run.started_at + c.span;  // changed after the build: not validated again
    EXPECT_EQ(run.duration_formatted(), c.text);
    EXPECT_EQ(*run.duration(), c.span);
  }
}

TEST(RunSummary, InputPreview) {
  const std::string a130(130, 'a');
  const struct {
    const char* input;
    std::int64_t max_length;
    std::string preview;
  } cases[] = {
      {"  two \t words\n ", 120, "two words"},
      {" \t\n", 120, ""},
      {"", 120, "\u2014"},
      {"hello world", 6, "hello \u2026"},
      {"x", 0, "\u2026"},
      {"caf\u00e9\u00a0cr\u00e8me br\u00fbl\u00e9e", 8, "caf\u00e9 cr\u00e8\u2026"},
  };
  auto run = RunSummary::from_json(run_json());
  for (const auto& c : cases) {
    run.input = c.input;
    EXPECT_EQ(run.input_preview(c.max_length), c.preview) << c.input;
  }
  run.input = a130;
  EXPECT_EQ(run.input_preview(), std::string(120, 'a') + "\u2026");
  run.input = std::string(120, 'a');
  EXPECT_EQ(run.input_preview(), std::string(120, 'a'));
}

TEST(RunWithOutput, OutputUsageAndDefaults) {
  Json j = run_json();
  j["output"] = nullptr;
  const auto a = RunWithOutput::from_json(j);
  EXPECT_TRUE(a.output.empty());
  EXPECT_TRUE(RunWithOutput::from_json(run_json()).output.empty());

  j["output"] = Json::array({Json{{"event_type", "final_response"}}, Json::object()});
  j["total_usage"] = Json{{"input_tokens", 3}};
  j["model_usage"] = Json::array({Json{{"model", "m"}}});
  const auto b = RunWithOutput::from_json(j);
  ASSERT_EQ(b.output.size(), 2u);
  EXPECT_EQ(b.output[0]["event_type"], "final_response");
  EXPECT_EQ((*b.total_usage)["input_tokens"], 3);
  EXPECT_EQ(b.model_usage->size(), 1u);

  j["output"] = "text";
  j["model_usage"] = Json::array({1});
  EXPECT_EQ(failures_of([&] { RunWithOutput::from_json(j); }),
            (std::vector<std::string>{"output: Input should be a valid list",
                                      "model_usage.0: Input should be a valid dictionary"}));
  j["output"] = Json::array({Json::object(), "x"});
  j.erase("model_usage");
  EXPECT_EQ(failures_of([&] { RunWithOutput::from_json(j); }),
            std::vector<std::string>{"output.1: Input should be a valid dictionary"});
}

Json page_json(bool has_next, std::int64_t page, std::int64_t limit, std::int64_t total) {
  return Json{{"data", Json::array({run_json()})}, {"total", total},       {"page", page},
              {"limit", limit},                    {"has_next", has_next}, {"has_prev", true}};
}

TEST(RunsPage, RangesAndConsistency) {
  const auto ok = RunsPage::from_json(page_json(true, 2, 10, 21));
  EXPECT_EQ(ok.data.size(), 1u);
  EXPECT_EQ(ok.data[0].id, kRunId);
  EXPECT_TRUE(RunsPage::from_json(page_json(false, 5, 100, 0)).has_prev);
  EXPECT_EQ(failures_of([] { RunsPage::from_json(page_json(true, 2, 10, 20)); }),
            std::vector<std::string>{
                ": Value error, has_next inconsistency: page * limit must be < total when has_next is True"});
  // An overflowing product counts as not less than the total.
  EXPECT_EQ(failures_of([] { RunsPage::create({}, INT64_MAX, INT64_MAX / 2, 100, true, false); }).size(), 1u);
  EXPECT_EQ(failures_of([] { RunsPage::from_json(page_json(true, 0, 101, -1)); }),
            (std::vector<std::string>{"total: Input should be greater than or equal to 0",
                                      "page: Input should be greater than or equal to 1",
                                      "limit: Input should be less than or equal to 100"}));
  EXPECT_EQ(failures_of([] { RunsPage::from_json(page_json(false, 1, 0, 5)); }),
            std::vector<std::string>{"limit: Input should be greater than or equal to 1"});
  Json bad_item = page_json(false, 1, 10, 1);
  bad_item["data"].push_back(Json{{"id", kRunId}});
  const auto errors = failures_of([&] { RunsPage::from_json(bad_item); });
  ASSERT_EQ(errors.size(), 6u);
  EXPECT_EQ(errors[0], "data.1.agent_id: Field required");
  // Lax integers and flags.
  Json lax = page_json(false, 1, 10, 1);
  lax["total"] = "7";
  lax["limit"] = 10.0;
  lax["has_next"] = "no";
  const auto page = RunsPage::from_json(lax);
  EXPECT_EQ(page.total, 7);
  EXPECT_EQ(page.limit, 10);
  EXPECT_FALSE(page.has_next);
}

TEST(TokenUsage, TotalsAndDerivedValues) {
  EXPECT_EQ(TokenUsage(10, 5).total_tokens, 15);
  EXPECT_EQ(TokenUsage(10, 5, 7).total_tokens, 7);
  EXPECT_EQ(TokenUsage(10, 5, 0).total_tokens, 15);
  EXPECT_EQ(TokenUsage(0, 0).total_tokens, 0);
  const TokenUsage over(5, 0, 0, 8);
  EXPECT_EQ(over.effective_input_tokens(), -3);
  EXPECT_EQ(over.cache_hit_rate(), 160.0);
  EXPECT_EQ(TokenUsage(0, 1, 0, 4).cache_hit_rate(), 0.0);
  EXPECT_EQ(base::py_float_repr(TokenUsage(3, 0, 0, 1).cache_hit_rate()), "33.33333333333333");
  TokenUsage later(1, 1);
  later.input_tokens = 50;
  EXPECT_EQ(later.total_tokens, 2);  // filled once, at construction
  EXPECT_EQ(TokenUsage(10, 5).repr(),
            "TokenUsage(input_tokens=10, output_tokens=5, total_tokens=15, cache_read_tokens=0, "
            "audio_tokens=0, reasoning_tokens=0)");
}

TEST(AgentRunResult, DefaultsTextFormAndDerivedValues) {
  AgentRunResult r{.text = "The answer", .usage = TokenUsage(10, 5, 0, 2)};
  EXPECT_TRUE(r.steps.empty() && r.execution_tree.empty() && r.events.empty());
  EXPECT_EQ(r.agent_name + r.model + r.run_id + r.request_id + r.created_at, "");
  EXPECT_EQ(r.duration_seconds, 0.0);
  std::ostringstream text;
  text << r;
  EXPECT_EQ(text.str(), "The answer");
  EXPECT_EQ(r.total_tokens(), 15);
  EXPECT_EQ(r.cache_read_tokens(), 2);
  EXPECT_EQ(r.effective_input_tokens(), 8);
  EXPECT_EQ(r.cache_hit_rate(), 20.0);
  r.usage = TokenUsage(4, 4);
  EXPECT_EQ(r.total_tokens(), 8);  // follows a replaced usage
  const rovid_uve::ExecutionStep step{.step_id = "s1", .kind = "tool_call", .status = "finished",
                                      .duration_seconds = 1.5, .tool_name = "search",
                                      .tool_args = Json{{"q", "x"}}};
  r.steps.push_back(step);
  EXPECT_EQ(step.repr(),
            "ExecutionStep(step_id='s1', kind='tool_call', status='finished', duration_seconds=1.5, "
            "usage=None, tool_name='search', tool_args={'q': 'x'}, tool_output=None, "
            "tool_execution_time=None)");
  AgentRunResult copy = r;
  EXPECT_EQ(copy, r);
  copy.steps[0].status = "running";
  EXPECT_NE(copy, r);
  EXPECT_TRUE(r.repr().starts_with("AgentRunResult(text='The answer', usage=TokenUsage(input_tokens=4, "));
}

std::string dump(const AgentRunResult& r, std::optional<std::int64_t> limit,
                 std::optional<std::string> filter) {
  auto io = std::make_shared<console::StringIO>();
  r.print_events(limit, std::move(filter), io);
  EXPECT_EQ(io->err_text(), "");
  return io->out_text();
}

const std::string kEq(80, '=');
const std::string kDash(80, '-');

TEST(PrintEvents, WritesToTheProcessStreamsByDefault) {
  const AgentRunResult r{.text = "", .usage = TokenUsage(0, 0)};
  auto io = std::make_shared<console::StringIO>();
  {
    console::ScopedIO scoped(io);
    r.print_events();
  }
  EXPECT_EQ(io->out_text(), dump(r, std::nullopt, std::nullopt));
}

TEST(PrintEvents, NoEvents) {
  const AgentRunResult r{.text = "", .usage = TokenUsage(0, 0)};
  EXPECT_EQ(dump(r, std::nullopt, std::nullopt), kEq + "\nSSE EVENTS (0 total)\n" + kEq + "\n" + kEq + "\n");
  EXPECT_EQ(dump(r, 0, ""), dump(r, std::nullopt, std::nullopt));
}

TEST(PrintEvents, LimitFilterAndTypeLines) {
  AgentRunResult r{.text = "", .usage = TokenUsage(0, 0)};
  r.events = {
      Json{{"type", "event"}, {"event", Json{{"event_type", "tool_result"}}}},
      Json{{"type", ""}, {"event_type", "tool_call"}, {"text", "caf\u00e9"}},
      Json{{"other", 1}},
      Json{{"type", "meta"}, {"event_type", nullptr}},
  };
  const std::string all = dump(r, std::nullopt, std::nullopt);
  EXPECT_EQ(all,
            kEq + "\nSSE EVENTS (4 total)\n" + kEq + "\n" +
            "\n[Event 1] Type: event\n" + kDash + "\n{\n  \"type\": \"event\",\n  \"event\": {\n"
            "    \"event_type\": \"tool_result\"\n  }\n}\n" +
            "\n[Event 2] Type: tool_call\n" + kDash + "\n{\n  \"type\": \"\",\n  \"event_type\": \"tool_call\",\n"
            "  \"text\": \"caf\\u00e9\"\n}\n" +
            "\n[Event 3] Type: unknown\n" + kDash + "\n{\n  \"other\": 1\n}\n" +
            "\n[Event 4] Type: None\n" + kDash + "\n{\n  \"type\": \"meta\",\n  \"event_type\": null\n}\n" +
            kEq + "\n");

  EXPECT_EQ(dump(r, 5, std::nullopt).substr(0, 200).find("Showing first 4 events\n"), 102u);

  const std::string filtered = dump(r, 2, "tool_result");
  EXPECT_NE(filtered.find("Showing first 2 events\nFilter: tool_result\n"), std::string::npos);
  EXPECT_NE(filtered.find("[Event 1]"), std::string::npos);
  EXPECT_EQ(filtered.find("[Event 2]"), std::string::npos);
  EXPECT_TRUE(filtered.ends_with("\n" + kEq + "\nMatched 1 events with filter 'tool_result'\n" + kEq + "\n"));

  const struct {
    const char* filter;
    const char* matched;  // which events match, by position
  } cases[] = {
      {"tool_call", "2"}, {"direct_event", ""}, {"unknown", "3"}, {"meta", "4"},
      {"event", ""},      {"Tool_Call", ""},    {"tool_result", "1"},
  };
  for (const auto& c : cases) {
    const std::string text = dump(r, std::nullopt, c.filter);
    std::string got;
    for (const char* n : {"1", "2", "3", "4"}) {
      if (text.find(std::string("[Event ") + n + "]") != std::string::npos) got += n;
    }
    EXPECT_EQ(got, c.matched) << c.filter;
    EXPECT_NE(text.find("Matched " + std::to_string(got.size()) + " events with filter '"), std::string::npos);
  }
}

TEST(PrintEvents, BadEventsFail) {
  AgentRunResult r{.text = "", .usage = TokenUsage(0, 0)};
  r.events = {Json::array({1})};
  EXPECT_THROW(dump(r, std::nullopt, std::nullopt), base::AttributeError);
  r.events = {Json{{"type", "event"}, {"event", nullptr}}};
  EXPECT_NO_THROW(dump(r, std::nullopt, std::nullopt));
  EXPECT_THAT([&] { dump(r, std::nullopt, "x"); },
              ThrowsMessage<base::AttributeError>(StrEq("'NoneType' object has no attribute 'get'")));
  EXPECT_EQ(AgentRunResult::get_event_type(Json{{"type", 0}, {"event_type", "x"}}), "direct_event");
}

TEST(PrintEvents, NonTextTypesAndEscapes) {
  AgentRunResult r{.text = "", .usage = TokenUsage(0, 0)};
  r.events = {Json{{"type", 5}, {"s", "\x7f\U0001F916"}}};
  // The type is shown in its text form but never equals a filter text.
  EXPECT_EQ(AgentRunResult::get_event_type(r.events[0]), "5");
  EXPECT_FALSE(AgentRunResult::matches_filter(r.events[0], "5", "5"));
  EXPECT_TRUE(AgentRunResult::matches_filter(Json{{"type", "5"}}, "5", "5"));
  const std::string text = dump(r, std::nullopt, std::nullopt);
  EXPECT_NE(text.find("[Event 1] Type: 5\n"), std::string::npos);
  // DEL and characters beyond ASCII are escaped, above U+FFFF as a surrogate pair.
  EXPECT_NE(text.find(R"("s": "\u007f\ud83e\udd16")"), std::string::npos) << text;
  EXPECT_NE(dump(r, std::nullopt, "5").find("Matched 0 events with filter '5'"), std::string::npos);
}

}  // namespace
