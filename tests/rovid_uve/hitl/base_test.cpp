// The approval records and the callback contract.
#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "rovid_uve/hitl/base.hpp"

namespace rovid_uve {
namespace {

using base::Json;

TEST(HITLDecisionTest, ComparesEqualToItsTextAndReadsAsItsNameInMessages) {
  EXPECT_TRUE(HITLDecision::SKIPPED == "skipped");
  EXPECT_FALSE(HITLDecision::SKIPPED == "SKIPPED");
  EXPECT_EQ(wire_value(HITLDecision::REJECTED), "rejected");
  EXPECT_EQ(wire_value(HITLDecision::APPROVED), "approved");
  EXPECT_EQ(to_string(HITLDecision::APPROVED), "HITLDecision.APPROVED");
  std::ostringstream out;
  out << HITLDecision::REJECTED;
  EXPECT_EQ(out.str(), "HITLDecision.REJECTED");
}

TEST(HITLRequestTest, EveryFieldIsRequired) {
  static_assert(!std::is_default_constructible_v<HITLRequest>);
  static_assert(!std::is_constructible_v<HITLRequest, std::string, std::string, Json, std::string, Json, Json>);
  static_assert(std::is_constructible_v<HITLRequest, std::string, std::string, Json, std::string, Json, Json, Json>);
  HITLRequest a("r1", "search", Json{{"q", "x"}}, "", 180, Json::object(), Json{{"name", "search"}});
  HITLRequest b = a;
  EXPECT_EQ(a, b);
  b.tool_args["q"] = "y";  // a plain mutable record
  EXPECT_NE(a, b);
  EXPECT_EQ(repr(a),
            "HITLRequest(request_id='r1', tool_name='search', tool_args={'q': 'x'}, timeout_at='', "
            "timeout_seconds=180, hitl_metadata={}, tool_metadata={'name': 'search'})");
}

TEST(HITLResponseTest, OperatorInputIsAbsentUnlessGiven) {
  const HITLResponse only{HITLDecision::APPROVED};
  EXPECT_FALSE(only.operator_input.has_value());
  EXPECT_EQ(only, (HITLResponse{HITLDecision::APPROVED, std::nullopt}));
  EXPECT_NE(only, (HITLResponse{HITLDecision::APPROVED, ""}));
  EXPECT_EQ(repr(only), "HITLResponse(decision=<HITLDecision.APPROVED: 'approved'>, operator_input=None)");
  EXPECT_EQ(repr(HITLResponse{HITLDecision::SKIPPED, "later"}),
            "HITLResponse(decision=<HITLDecision.SKIPPED: 'skipped'>, operator_input='later')");
}

TEST(HITLCallbackTest, AnyCallableConformsAndItsResultKindIsKept) {
  const HITLRequest request("r1", "t", Json::object(), "", 180, Json::object(), Json::object());
  EXPECT_FALSE(HITLCallback());
  EXPECT_FALSE(HITLCallback(nullptr));

  HITLCallback response = [](const HITLRequest& r) { return HITLResponse{HITLDecision::SKIPPED, r.request_id}; };
  ASSERT_TRUE(response);
  ASSERT_NE(response(request).response(), nullptr);
  EXPECT_EQ(*response(request).response(), (HITLResponse{HITLDecision::SKIPPED, "r1"}));

  HITLCallback nothing = [](const HITLRequest&) {};
  EXPECT_TRUE(nothing(request).is_none());
  HITLCallback empty_optional = [](const HITLRequest&) { return std::optional<HITLResponse>(); };
  EXPECT_TRUE(empty_optional(request).is_none());

  HITLCallback mapping = [](const HITLRequest&) { return Json{{"decision", "approved"}}; };
  ASSERT_NE(mapping(request).other(), nullptr);
  EXPECT_EQ(*mapping(request).other(), (Json{{"decision", "approved"}}));

  std::stop_source source;
  HITLCallback stoppable = [](const HITLRequest&, std::stop_token stop) {
    return HITLResponse{stop.stop_requested() ? HITLDecision::REJECTED : HITLDecision::APPROVED};
  };
  EXPECT_EQ(stoppable(request, source.get_token()).response()->decision, HITLDecision::APPROVED);
  source.request_stop();
  EXPECT_EQ(stoppable(request, source.get_token()).response()->decision, HITLDecision::REJECTED);
}

}  // namespace
}  // namespace rovid_uve
