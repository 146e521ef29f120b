#include "rovid_uve/utils/rendering/run_usage.hpp"

#include <gtest/gtest.h>

#include "rovid_uve/utils/rendering/detail/run_usage_internal.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using Rows = std::vector<UsageRow>;

Json worked_row() {
  return {{"model_id", "m1"},
          {"input_tokens", 700},
          {"output_tokens", 250},
          {"total_tokens", 950},
          {"input_token_details", {{"cache_read", 500}}},
          {"output_token_details", {{"reasoning", 100}}}};
}

TEST(RunUsage, WorkedExampleWithModelRows) {
  const Json run = {{"model_usage", {worked_row()}}};
  const auto sections = format_model_usage_sections(run);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].first, "m1");
  EXPECT_EQ(sections[0].second, (Rows{{"Input", "700"}, {"Cached", "500"}, {"Uncached", "200"},
                                      {"Output", "250"}, {"Reasoning", "100"}, {"Response", "150"},
                                      {"Total", "950"}}));
  EXPECT_EQ(format_model_usage_summary(run),
            std::vector<std::string>{"m1 | input 700 (cached 500, uncached 200) | output 250 (reasoning 100, "
                                     "response 150) | total 950"});
  EXPECT_TRUE(format_total_usage_rows(run).empty());
  EXPECT_EQ(format_total_usage_summary(run), std::nullopt);
}

TEST(RunUsage, WorkedExampleWithTotalsOnly) {
  Json run = {{"total_usage", {{"input_tokens", 600}, {"output_tokens", 300}, {"total_tokens", 900}}},
              {"config", {{"model", "openai/gpt-4o"}}}};
  EXPECT_EQ(format_total_usage_summary(run), "input 600 | output 300 | total 900");
  const Rows totals{{"Input", "600"}, {"Output", "300"}, {"Total", "900"}};
  EXPECT_EQ(format_total_usage_rows(run), totals);
  EXPECT_EQ(format_model_usage_sections(run, {.fallback_model = "m1"}),
            (std::vector<UsageSection>{{"openai/gpt-4o", totals}}));
  run.erase("config");
  EXPECT_EQ(format_model_usage_sections(run, {.fallback_model = "m1"})[0].first, "m1 (estimated)");
  EXPECT_TRUE(format_model_usage_sections(run, {.fallback_model = "m1"})[0].first.ends_with(ESTIMATED_MODEL_SUFFIX));
  EXPECT_EQ(format_model_usage_sections(run)[0].first, "unknown model");
  EXPECT_TRUE(format_model_usage_summary(run).empty());
}

TEST(RunUsage, EmptyTopLevelTotalStopsTheSearch) {
  const Json run = {{"total_usage", Json::object()},
                    {"output", {{{"total_usage", {{"input_tokens", 1}}}}}}};
  EXPECT_EQ(extract_total_usage(run), Json::object());
  EXPECT_TRUE(format_total_usage_rows(run).empty());
  EXPECT_EQ(format_total_usage_summary(run), std::nullopt);
  EXPECT_TRUE(format_model_usage_sections(run).empty());
}

TEST(RunUsage, UsageFoundInEventsNewestFirstOwnBeforeMetadata) {
  const Json early = {{"metadata", {{"total_usage", {{"input_tokens", 1}}}}}};
  const Json late = {{"total_usage", {{"input_tokens", 3}}},
                     {"metadata", {{"total_usage", {{"input_tokens", 2}}},
                                   {"model_usage", {{{"model_id", "meta"}}}}}}};
  const Json plain = {{"content", "x"}};
  const Json run = {{"output", {early, late, plain}}};
  EXPECT_EQ((*extract_total_usage(run))["input_tokens"], 3);
  EXPECT_EQ(extract_model_usage(run)[0]["model_id"], "meta");
  const Json only_metadata = {{"output", {early, plain}}};
  EXPECT_EQ((*extract_total_usage(only_metadata))["input_tokens"], 1);
  EXPECT_EQ(extract_total_usage(Json{{"output", "nope"}}), std::nullopt);
  EXPECT_EQ(extract_total_usage(Json::array()), std::nullopt);
}

TEST(RunUsage, DataEnvelopeReadsTheSameAndTopLevelWins) {
  const Json inner = {{"model_usage", {worked_row()}}, {"total_usage", {{"total_tokens", 5}}}};
  const Json wrapped = {{"data", inner}};
  EXPECT_EQ(format_model_usage_sections(wrapped), format_model_usage_sections(inner));
  EXPECT_EQ(format_total_usage_rows(wrapped), format_total_usage_rows(inner));
  const Json both = {{"data", inner}, {"total_usage", {{"total_tokens", 9}}}};
  EXPECT_EQ(format_total_usage_rows(both).back().second, "9");
}

TEST(RunUsage, AllZeroRowsGiveWayToEventRows) {
  const Json zero = {{"model_id", "z"}, {"input_tokens", 0}, {"output_tokens", 0}};
  const Json event_zero = {{"model_usage", {{{"model_id", "e"}, {"input_tokens", 0}}}}};
  EXPECT_EQ(extract_model_usage(Json{{"model_usage", {zero}}, {"output", {event_zero}}})[0]["model_id"], "e");
  EXPECT_EQ(extract_model_usage(Json{{"model_usage", {zero}}, {"output", {{{"x", 1}}}}})[0]["model_id"], "z");
  // Identity-only rows are no all-zero rows: kept, with every count "-".
  const Json identity = {{"model_name", "n"}};
  const auto sections = format_model_usage_sections(Json{{"model_usage", {identity}}, {"output", {event_zero}}});
  EXPECT_EQ(sections, (std::vector<UsageSection>{{"n", Rows{{"Input", "-"}, {"Output", "-"}, {"Total", "-"}}}}));
}

TEST(RunUsage, TokenCountForms) {
  struct Case {
    Json value;
    std::string shown;
  };
  const Case cases[] = {{12, "12"},          {12.0, "12"},     {12.5, "-"},   {true, "-"},
                        {"12", "-"},         {"****", "****"}, {"", "-"},     {"**a", "-"},
                        {1200000, "1,200,000"}, {-1234, "-1,234"}, {nullptr, "-"}, {Json::array(), "-"},
                        {999, "999"},        {1000, "1,000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(run_usage_detail::format_token_count(&c.value), c.shown) << c.value.dump();
  }
  EXPECT_EQ(run_usage_detail::format_token_count(nullptr), "-");
}

TEST(RunUsage, TotalsWithoutCountsShowDashes) {
  const Json run = {{"total_usage", {{"other", 1}}}};
  EXPECT_EQ(format_total_usage_summary(run), "input - | output - | total -");
  EXPECT_EQ(format_total_usage_rows(run), (Rows{{"Input", "-"}, {"Output", "-"}, {"Total", "-"}}));
}

TEST(RunUsage, BreakdownRules) {
  Json row = {{"model_id", "m"}, {"input_tokens", 100}, {"output_tokens", 10},
              {"input_token_details", {{"cache_read", 500}}}, {"output_token_details", {{"reasoning", 50}}}};
  auto rows = run_usage_detail::token_usage_rows(row, true);
  EXPECT_EQ(rows, (Rows{{"Input", "100"}, {"Cached", "500"}, {"Uncached", "0"}, {"Output", "10"},
                        {"Reasoning", "50"}, {"Response", "0"}, {"Total", "-"}}));
  row["input_tokens"] = "***";
  row.erase("output_tokens");
  rows = run_usage_detail::token_usage_rows(row, true);
  EXPECT_EQ(rows, (Rows{{"Input", "***"}, {"Cached", "500"}, {"Output", "-"}, {"Reasoning", "50"}, {"Total", "-"}}));
  EXPECT_EQ(format_model_usage_summary(Json{{"model_usage", {row}}}),
            std::vector<std::string>{"m | input *** | output - | total -"});
  row["input_token_details"] = "cache";
  row["output_token_details"] = Json::array();
  EXPECT_EQ(run_usage_detail::token_usage_rows(row, true).size(), 3u);
}

TEST(RunUsage, SectionLabels) {
  const Json twice = {{"model_usage", {{{"model_id", "a"}, {"input_tokens", 1}}, {{"model_id", "a"}, {"input_tokens", 2}}}}};
  const auto sections = format_model_usage_sections(twice);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].first, "a");
  EXPECT_EQ(sections[1].first, "a");
  EXPECT_EQ(sections[1].second[0].second, "2");

  EXPECT_EQ(format_model_usage_sections(Json{{"model_usage", {{{"model", "x"}, {"input_tokens", 1}}}}})[0].first,
            "unknown-model");
  EXPECT_EQ(format_model_usage_sections(Json{{"model_usage", {{{"model_id", "  "}, {"provider", "p"}}}}})[0].first, "  ");
  EXPECT_EQ(format_model_usage_sections(Json{{"model_usage", {{{"model_id", 0}, {"provider", "p"}}}}})[0].first, "p");

  const Json config_mapping = {{"total_usage", {{"input_tokens", 1}}},
                               {"config", {{"model", {{"model_id", "  "}, {"model_name", "  gpt  "}}}}}};
  EXPECT_EQ(format_model_usage_sections(config_mapping)[0].first, "gpt");
  const Json provider_only = {{"total_usage", {{"input_tokens", 1}}}, {"config", {{"provider", "openai"}}}};
  EXPECT_EQ(format_model_usage_sections(provider_only)[0].first, "openai");
  const Json top_level = {{"total_usage", {{"input_tokens", 1}}}, {"model_name", "top"}};
  EXPECT_EQ(format_model_usage_sections(top_level)[0].first, "top");
  EXPECT_EQ(format_model_usage_sections(Json{{"total_usage", {{"input_tokens", 1}}}},
                                        {.fallback_model = {{"model", {{"model_name", "deep"}}}}})[0].first,
            "deep (estimated)");
}

TEST(RunUsage, RunRecordsReadLikePayloads) {
  const Json payload = {
      {"id", "11111111-1111-1111-1111-111111111111"},
      {"agent_id", "22222222-2222-2222-2222-222222222222"},
      {"run_type", "manual"},
      {"status", "success"},
      {"started_at", "2024-05-01T10:00:00Z"},
      {"created_at", "2024-05-01T10:00:00Z"},
      {"updated_at", "2024-05-01T10:00:00Z"},
      {"config", {{"model", "cfg-model"}}},
      {"output", {{{"metadata", {{"total_usage", {{"input_tokens", 4}, {"total_tokens", 4}}}}}}}}};
  const RunWithOutput run = RunWithOutput::from_json(payload);
  EXPECT_EQ(format_total_usage_rows(run), format_total_usage_rows(payload));
  EXPECT_EQ(format_model_usage_sections(run), format_model_usage_sections(payload));
  EXPECT_EQ(format_model_usage_sections(run)[0].first, "cfg-model");
  EXPECT_TRUE(is_detail_usage_label("Cached"));
  EXPECT_FALSE(is_detail_usage_label("Input"));
}

}  // namespace
}  // namespace rovid_uve
