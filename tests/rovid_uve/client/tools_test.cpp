#include "rovid_uve/client/tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/exceptions.hpp"
#include "support/loopback_server.hpp"

namespace {

using base::Json;
using rovid_uve::Tool;
using rovid_uve::ToolClient;
using zid_test::LoopbackServer;
using zid_test::Reply;
using zid_test::envelope;

Json tool_record(const std::string& id, const std::string& name, Json extra = Json::object()) {
  Json record = {{"id", id}, {"name", name}};
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return record;
}


class ToolClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  ToolClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false,
                      .timing = zid_test::fake_timing(clock_)}};

  std::vector<std::string> names(const std::vector<Tool>& tools) {
    std::vector<std::string> out;
    for (const auto& tool : tools) out.push_back(tool.name);
    return out;
  }
};

TEST_F(ToolClientTest, ListToolsSendsTheTypeFilterOnlyWhenGiven) {
  server_.on("GET", "/tools/", Reply::json(envelope(Json::array({tool_record("t1", "Calculator")}))));
  struct Case {
    std::optional<std::string> type;
    std::string target;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "/tools/"},
      {std::string(""), "/tools/"},
      {std::string("native"), "/tools/?type=native"},
      {std::string("a b&c"), "/tools/?type=a+b%26c"},
  };
  for (const auto& c : cases) {
    server_.clear_requests();
    const auto tools = client_.list_tools(c.type);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].client(), &client_);
    const auto request = server_.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, c.target);
    if (c.type && !c.type->empty()) {
      ASSERT_EQ(request.params.size(), 1u);
      EXPECT_EQ(request.params[0].first, "type");
      EXPECT_EQ(request.params[0].second, *c.type);
    }
  }
}

TEST_F(ToolClientTest, ListToolsMakesBoundHandlesInOrderAndEmptyRepliesGiveNothing) {
  server_.on("GET", "/tools/",
             {Reply::json(envelope(Json::array(
                  {tool_record("t1", "Calculator", {{"account_id", "acc"}, {"tool_type", "custom"}}),
                   tool_record("t2", "Weather", {{"tool_script", ""}, {"tags", Json::array({"a", "b"})}})}))),
              Reply::json(envelope(Json::array())), Reply::status_only(204)});
  const auto tools = client_.list_tools();
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].id, "t1");
  EXPECT_EQ(tools[0].account_id, "acc");
  EXPECT_EQ(tools[0].tool_type, "custom");
  EXPECT_EQ(tools[1].account_id, std::nullopt);
  EXPECT_EQ(tools[1].tool_type, "custom");  // no type, but a script
  EXPECT_EQ(tools[1].client(), &client_);
  EXPECT_TRUE(client_.list_tools().empty());
  EXPECT_TRUE(client_.list_tools().empty());
}

TEST_F(ToolClientTest, FindToolsFiltersTheWholeCollectionByContainmentIgnoringCase) {
  server_.on("GET", "/tools/",
             Reply::json(envelope(Json::array({tool_record("1", "Calculator"), tool_record("2", "my_calc"),
                                               tool_record("3", "Weather")}))));
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(client_.find_tools("calc")), (Names{"Calculator", "my_calc"}));
  EXPECT_EQ(names(client_.find_tools("CALC")), (Names{"Calculator", "my_calc"}));
  EXPECT_EQ(names(client_.find_tools()), (Names{"Calculator", "my_calc", "Weather"}));
  EXPECT_EQ(names(client_.find_tools("")), (Names{"Calculator", "my_calc", "Weather"}));
  EXPECT_TRUE(client_.find_tools("zzz").empty());
  for (const auto& request : server_.requests()) EXPECT_EQ(request.target, "/tools/");
}

TEST_F(ToolClientTest, GetToolByIdPutsTheIdInOnePathSegment) {
  server_.on("GET", "/tools/*", Reply::json(envelope(tool_record("a/b c", "Calc"))));
  const Tool tool = client_.get_tool_by_id("a/b c");
  EXPECT_EQ(server_.last_request().target, "/tools/a%2Fb%20c");
  EXPECT_EQ(tool.id, "a/b c");
  EXPECT_EQ(tool.client(), &client_);
}

TEST_F(ToolClientTest, GetToolByIdLetsNotFoundAndBadRecordsThrough) {
  server_.on("GET", "/tools/missing", Reply::json({{"detail", "Not found"}}, 404));
  server_.on("GET", "/tools/noname", Reply::json(envelope({{"id", "noname"}})));
  server_.on("GET", "/tools/empty", Reply::status_only(204));
  EXPECT_THROW(client_.get_tool_by_id("missing"), rovid_uve::NotFoundError);
  EXPECT_THROW(client_.get_tool_by_id("noname"), base::RecordValidationError);
  EXPECT_THROW(client_.get_tool_by_id("empty"), base::TypeError);
}

TEST_F(ToolClientTest, ListToolsFailsWholeOnOneBadItem) {
  server_.on("GET", "/tools/", Reply::json(envelope(Json::array({tool_record("1", "a"), Json(5)}))));
  EXPECT_THROW(client_.list_tools(), base::RecordValidationError);
}

TEST_F(ToolClientTest, DeleteToolDropsTheReply) {
  server_.on("DELETE", "/tools/*", Reply::json(envelope({{"deleted", true}})));
  client_.delete_tool("t 1");
  EXPECT_EQ(server_.last_request().method, "DELETE");
  EXPECT_EQ(server_.last_request().target, "/tools/t%201");
}

TEST_F(ToolClientTest, GetToolScriptPrefersScriptThenContent) {
  struct Case {
    Json reply;
    Json expected;
  };
  const std::vector<Case> cases = {
      {{{"script", "print(1)"}, {"content", "other"}}, "print(1)"},
      {{{"script", ""}, {"content", "from content"}}, "from content"},
      {Json::object(), ""},
      {{{"content", nullptr}}, nullptr},
  };
  for (const auto& c : cases) {
    server_.on("GET", "/tools/t1/script", Reply::json(c.reply));
    EXPECT_EQ(client_.get_tool_script("t1"), c.expected) << c.reply.dump();
  }
}

TEST_F(ToolClientTest, GetToolScriptLogsAndRethrowsEveryFailure) {
  server_.on("GET", "/tools/text/script", Reply::text("print(1)"));
  server_.on("GET", "/tools/gone/script", Reply::json({{"detail", "Tool missing"}}, 404));
  base::logging::Capture capture("rovid_uve.tools", base::logging::DEBUG);
  EXPECT_THROW(client_.get_tool_script("text"), base::TypeError);
  EXPECT_THROW(client_.get_tool_script("gone"), rovid_uve::NotFoundError);
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, base::logging::ERROR);
  EXPECT_EQ(entries[0].message.rfind("Failed to get tool script for text: ", 0), 0u) << entries[0].message;
  EXPECT_EQ(entries[1].message.rfind("Failed to get tool script for gone: ", 0), 0u) << entries[1].message;
}

TEST_F(ToolClientTest, AChildClientUsesTheParentsSettings) {
  server_.on("GET", "/tools/", Reply::json(envelope(Json::array())));
  ToolClient child({.parent_client = &client_});
  child.list_tools();
  EXPECT_EQ(server_.last_request().header("X-API-Key"), "k");
  EXPECT_EQ(child.api_url(), client_.api_url());
  EXPECT_EQ(child.http_session(), client_.http_session());
}

}  // namespace
