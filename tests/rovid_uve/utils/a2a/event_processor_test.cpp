#include "rovid_uve/utils/a2a/event_processor.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/utils/a2a.hpp"

namespace rovid_uve {
namespace {

using base::Json;

const char* const kNoFinal =
    "No final response received from the agent. The agent execution completed without producing a final answer.";

TEST(A2AEventType, Normalisation) {
  struct Case {
    Json event;
    std::string type;
    bool tool, error;
  } cases[] = {
      {Json::object(), "unknown", false, false},
      {{{"content", "x"}}, "unknown", false, false},
      {{{"event_type", "FINAL_RESPONSE"}}, "final_response", false, false},
      {{{"event_type", "Tool_Call"}}, "tool_call", true, false},
      {{{"event_type", "tool_result"}}, "tool_result", true, false},
      {{{"event_type", "tool_call "}}, "tool_call ", false, false},
      {{{"event_type", {{"value", "TOOL_RESULT"}, {"name", "TOOL_RESULT"}}}}, "tool_result", true, false},
      {{{"event_type", "Error"}}, "error", false, true},
      {{{"event_type", "status_update"}}, "status_update", false, false},
      {{{"event_type", 42}}, "42", false, false},
      {{{"event_type", nullptr}}, "none", false, false},
      {{{"event_type", "\u00c9V\u00c9NEMENT"}}, "\u00e9v\u00e9nement", false, false},
      {{{"event_type", "x"}, {"metadata", {{"kind", "tool_call"}}}}, "x", false, false},
  };
  A2AEventStreamProcessor fresh;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.dump());
    EXPECT_EQ(get_event_type(c.event), c.type);
    EXPECT_EQ(is_tool_event(c.event), c.tool);
    EXPECT_EQ(is_error_event(c.event), c.error);
    EXPECT_EQ(fresh.get_event_type(c.event), c.type);
    EXPECT_EQ(fresh.is_tool_event(c.event), c.tool);
  }
}

TEST(A2AEventType, FailuresPassThrough) {
  EXPECT_THROW(get_event_type(Json::array()), base::AttributeError);
  EXPECT_THROW(get_event_type({{"event_type", {{"value", 3}}}}), base::AttributeError);
}

struct FinalCase {
  const char* name;
  Json events;
  std::optional<std::string> result;  // nothing: the runtime error
  std::vector<std::string> records;
};

TEST(A2AFinalResponse, Extraction) {
  const FinalCase cases[] = {
      {"last_final_then_status",
       Json::array({{{"event_type", "final_response"}, {"content", "Hello"}},
                    {{"event_type", "status_update"}, {"content", "done"}}}),
       "Hello",
       {"Extracted final response: 5 characters"}},
      {"later_final_wins",
       Json::array({{{"event_type", "final_response"}, {"content", "first"}},
                    {{"event_type", "final_response"}, {"content", "second"}}}),
       "second",
       {"Extracted final response: 6 characters"}},
      {"final_type_beats_later_flag",
       Json::array({{{"event_type", "final_response"}, {"content", "typed"}},
                    {{"event_type", "status_update"}, {"is_final", true}, {"content", "flagged"}}}),
       "typed",
       {"Extracted final response: 5 characters"}},
      {"final_without_content_is_empty",
       Json::array({{{"is_final", true}, {"content", "flagged"}}, {{"event_type", "final_response"}}}),
       "",
       {"Extracted final response: 0 characters"}},
      {"final_with_empty_content",
       Json::array({{{"event_type", "final_response"}, {"content", ""}}}),
       "",
       {"Extracted final response: 0 characters"}},
      {"flags_last_usable_wins",
       Json::array({{{"is_final", true}, {"content", "A"}},
                    {{"is_final", true}, {"content", "B"}},
                    {{"is_final", true}, {"content", ""}}}),
       "B",
       {"Extracted final from is_final flag: 1 chars"}},
      {"flag_truth_text_and_number",
       Json::array({{{"is_final", "yes"}, {"content", "T"}}, {{"is_final", 0}, {"content", "zero"}}}),
       "T",
       {"Extracted final from is_final flag: 1 chars"}},
      {"flag_number",
       Json::array({{{"is_final", 2}, {"content", "N"}},
                    {{"is_final", false}, {"content", "f"}},
                    {{"is_final", ""}, {"content", "e"}},
                    {{"is_final", nullptr}, {"content", "n"}}}),
       "N",
       {"Extracted final from is_final flag: 1 chars"}},
      {"non_text_content",
       Json::array({{{"event_type", "FINAL_RESPONSE"}, {"content", 12345.5}}}),
       "12345.5",
       {"Extracted final response: 7 characters"}},
      {"characters_not_bytes",
       Json::array({{{"event_type", "final_response"}, {"content", "h\u00e9llo \u2603"}}}),
       "h\u00e9llo \u2603",
       {"Extracted final response: 7 characters"}},
      {"empty_list", Json::array(), std::nullopt, {}},
      {"status_and_tools_only",
       Json::array({{{"event_type", "status_update"}, {"content", "x"}},
                    {{"event_type", "tool_call"}, {"content", "y"}},
                    {{"is_final", true}}}),
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int via_fresh = 0; via_fresh < 2; ++via_fresh) {
      base::logging::Capture capture("rovid_uve.utils.a2a.event_processor", base::logging::DEBUG);
      A2AEventStreamProcessor fresh;
      try {
        const std::string got = via_fresh ? fresh.extract_final_response(c.events) : extract_final_response(c.events);
        ASSERT_TRUE(c.result) << "expected the runtime error, got " << got;
        EXPECT_EQ(got, *c.result);
      } catch (const base::RuntimeError& e) {
        ASSERT_FALSE(c.result) << e.what();
        EXPECT_EQ(std::string(e.what()), kNoFinal);
      }
      EXPECT_EQ(capture.messages(), c.records);
      for (const auto& entry : capture.entries()) EXPECT_EQ(entry.level, base::logging::DEBUG);
    }
  }
}

TEST(A2AFinalResponse, OverriddenTypeReadingChangesEveryTest) {
  // A processor that reads the type from "kind" instead.
  struct KindProcessor : A2AEventStreamProcessor {
    std::string get_event_type(const Json& event) const override { return event.value("kind", "unknown"); }
  } processor;
  const Json events = Json::array({{{"kind", "final_response"}, {"content", "via kind"}},
                                   {{"event_type", "final_response"}, {"content", "ignored"}}});
  EXPECT_EQ(processor.extract_final_response(events), "via kind");
  EXPECT_TRUE(processor.is_tool_event({{"kind", "tool_call"}}));
  EXPECT_TRUE(processor.is_error_event({{"kind", "error"}}));
  EXPECT_FALSE(processor.is_error_event({{"event_type", "error"}}));
}

TEST(A2APackage, PublicNames) {
  EXPECT_EQ(a2a::kPublicNames.front(), "A2AEventStreamProcessor");
  EXPECT_EQ(a2a::kPublicNames.back(), "is_tool_event");
  EXPECT_TRUE(std::is_sorted(a2a::kPublicNames.begin(), a2a::kPublicNames.end()));
  EXPECT_EQ(a2a::EVENT_TYPE_STATUS_UPDATE, "status_update");
  EXPECT_EQ(a2a::EVENT_TYPE_FINAL_RESPONSE, "final_response");
  EXPECT_EQ(a2a::EVENT_TYPE_TOOL_CALL, "tool_call");
  EXPECT_EQ(a2a::EVENT_TYPE_TOOL_RESULT, "tool_result");
  EXPECT_EQ(a2a::EVENT_TYPE_ERROR, "error");
}

}  // namespace
}  // namespace rovid_uve
