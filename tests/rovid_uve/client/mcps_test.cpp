#include "rovid_uve/client/mcps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/exceptions.hpp"
#include "support/loopback_server.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::MCP;
using rovid_uve::MCPClient;
using zid_test::LoopbackServer;
using zid_test::Reply;
using zid_test::envelope;

Json mcp_record(const std::string& id, const std::string& name, Json extra = Json::object()) {
  Json record = {{"id", id}, {"name", name}};
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return record;
}


class MCPClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  MCPClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false,
                     .timing = zid_test::fake_timing(clock_)}};

  static std::vector<std::string> names(const std::vector<MCP>& mcps) {
    std::vector<std::string> out;
    for (const auto& mcp : mcps) out.push_back(mcp.name);
    return out;
  }
};

TEST_F(MCPClientTest, ListMakesBoundHandlesWithTheRecordsFields) {
  server_.on("GET", "/mcps/",
             {Reply::json(envelope(Json::array(
                  {mcp_record("m1", "Weather",
                              {{"account_id", "acc"}, {"transport", "sse"}, {"config", {{"url", "http://x"}}}}),
                   mcp_record("m2", "Files")}))),
              Reply::status_only(204)});
  const auto mcps = client_.list_mcps();
  ASSERT_EQ(mcps.size(), 2u);
  EXPECT_EQ(mcps[0].id, "m1");
  EXPECT_EQ(mcps[0].account_id, "acc");
  EXPECT_EQ(mcps[0].transport, "sse");
  EXPECT_EQ(mcps[0].config, Json({{"url", "http://x"}}));
  EXPECT_EQ(mcps[1].account_id, std::nullopt);
  EXPECT_EQ(mcps[1].transport, std::nullopt);
  EXPECT_TRUE(mcps[1].config.is_null());
  EXPECT_EQ(mcps[1].client(), &client_);
  EXPECT_TRUE(client_.list_mcps().empty());
  EXPECT_EQ(server_.last_request().target, "/mcps/");
}

TEST_F(MCPClientTest, FindMcpsFiltersByContainmentIgnoringCase) {
  server_.on("GET", "/mcps/",
             Reply::json(envelope(Json::array(
                 {mcp_record("1", "Weather"), mcp_record("2", "my_weather_feed"), mcp_record("3", "Files")}))));
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(client_.find_mcps("WEATHER")), (Names{"Weather", "my_weather_feed"}));
  EXPECT_EQ(names(client_.find_mcps()), (Names{"Weather", "my_weather_feed", "Files"}));
  EXPECT_EQ(names(client_.find_mcps("")), (Names{"Weather", "my_weather_feed", "Files"}));
  EXPECT_TRUE(client_.find_mcps("nothing").empty());
  for (const auto& request : server_.requests()) EXPECT_EQ(request.target, "/mcps/");
}

TEST_F(MCPClientTest, GetAndDeleteQuoteTheIdAndLetErrorsThrough) {
  server_.on("GET", "/mcps/*", Reply::json(envelope(mcp_record("x/y", "Files"))));
  server_.on("GET", "/mcps/missing", Reply::json({{"detail", "no"}}, 404));
  server_.on("DELETE", "/mcps/*", Reply::json(envelope({{"deleted", true}})));
  const MCP mcp = client_.get_mcp_by_id("x/y");
  EXPECT_EQ(server_.last_request().target, "/mcps/x%2Fy");
  EXPECT_EQ(mcp.name, "Files");
  EXPECT_EQ(mcp.client(), &client_);
  EXPECT_THROW(client_.get_mcp_by_id("missing"), rovid_uve::NotFoundError);
  client_.delete_mcp("..");
  EXPECT_EQ(server_.last_request().method, "DELETE");
  EXPECT_EQ(server_.last_request().target, "/mcps/%2E%2E");
}

TEST(MCPHandleTest, NeedsANameOrAnId) {
  EXPECT_NO_THROW(MCP("files"));
  const MCP by_id = MCP::from_id("m1");
  EXPECT_FALSE(by_id.has_name());
  EXPECT_TRUE(by_id.get_attribute("name")->value.is_null());
  EXPECT_THAT([&] { MCP(std::string(), std::string()); },
              ThrowsMessage<base::ValueError>(
                  StrEq("At least one of 'name' or 'id' must be provided")));
}

}  // namespace
