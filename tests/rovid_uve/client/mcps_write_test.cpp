#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/mcps.hpp"
#include "rovid_uve/exceptions.hpp"
#include "support/loopback_server.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::MCP;
using rovid_uve::MCPClient;
using rovid_uve::MCPIdentifier;
using zid_test::Reply;
using zid_test::envelope;

constexpr const char* kUuid = "123e4567-e89b-12d3-a456-426614174000";

Json record(const std::string& id, const std::string& name, Json extra = Json::object()) {
  Json out = {{"id", id}, {"name", name}};
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

class MCPWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.on("GET", "/mcps/*",
               Reply::json(envelope(record("m1", "Stored", {{"description", "Current"}, {"config", {{"url", "u"}}}}))));
    server_.on("GET", "/mcps/bare", Reply::json(envelope(record("bare", "Bare"))));
    server_.on("POST", "/mcps/", Reply::json(envelope({{"id", "new1"}})));
    server_.on("PUT", "/mcps/*", Reply::json(envelope(record("m1", "put"))));
    server_.on("PATCH", "/mcps/*", Reply::json(envelope(record("m1", "patched"))));
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::vector<std::string> log_lines(int level) {
    std::vector<std::string> out;
    for (const auto& e : capture_.entries()) {
      if (e.level == level) out.push_back(e.message);
    }
    return out;
  }
  zid_test::LoopbackServer server_;
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  MCPClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false,
                     .timing = zid_test::fake_timing(clock_)}};
  base::logging::Capture capture_{"rovid_uve.mcps", base::logging::DEBUG};
};

TEST_F(MCPWriteTest, CreatePostsTheBuiltBodyThenFetchesTheNewRecord) {
  struct Case {
    std::string name;
    std::optional<std::string> description;
    Json config;
    Json fields;
    std::string body;
  };
  const std::vector<Case> cases = {
      {" files ", std::nullopt, nullptr, Json::object(),
       R"({"name": "files", "type": "server", "transport": "stdio"})"},
      {"files", "   ", Json::object(), {{"transport", "sse"}},
       R"({"name": "files", "type": "server", "transport": "sse", "description": ""})"},
      {"files", "", {{"command", "fs"}}, {{"type", "client"}, {"metadata", {{"a", 1}}}, {"transport", nullptr}},
       R"({"name": "files", "type": "server", "transport": null, "config": {"command": "fs"}, "metadata": {"a": 1}})"},
  };
  for (const auto& c : cases) {
    server_.clear_requests();
    const MCP made = client_.create_mcp(c.name, c.description, c.config, c.fields);
    EXPECT_EQ(made.client(), &client_);
    EXPECT_EQ(requests(), (std::vector<std::string>{"POST /mcps/", "GET /mcps/new1"}));
    EXPECT_EQ(server_.requests()[0].body, c.body);
  }
}

TEST_F(MCPWriteTest, CreateWithoutAnIdInTheReplyFailsAfterThePost) {
  server_.on("POST", "/mcps/", Reply::json(envelope({{"name", "x"}})));
  EXPECT_THAT([&] { client_.create_mcp("x"); },
              ThrowsMessage<base::ValueError>(StrEq("Backend did not return id")));
  EXPECT_EQ(requests(), (std::vector<std::string>{"POST /mcps/"}));
}

TEST_F(MCPWriteTest, UpdateChoosesPutOrPatchAndCutsTheBodyFromTheFullPayload) {
  struct Case {
    std::string label;
    Json fields;
    std::string method;
    Json body;
  };
  const std::vector<Case> cases = {
      {"all three", {{"name", " N "}, {"transport", "sse"}, {"config", {{"k", 1}}}, {"metadata", {{"m", 2}}}}, "PUT",
       {{"name", " N "}, {"type", "server"}, {"transport", "sse"}, {"description", "Current"},
        {"config", {{"k", 1}}}, {"metadata", {{"m", 2}}}}},
      {"config alone", {{"config", {{"k", 2}}}}, "PATCH", {{"config", {{"k", 2}}}, {"type", "server"}, {"transport", nullptr}}},
      {"config and transport", {{"config", {{"k", 3}}}, {"transport", "sse"}}, "PATCH",
       {{"config", {{"k", 3}}}, {"transport", "sse"}, {"type", "server"}}},
      {"all three null", {{"name", nullptr}, {"transport", nullptr}, {"config", nullptr}}, "PUT",
       {{"name", "Stored"}, {"type", "server"}, {"transport", nullptr}, {"description", "Current"}, {"config", nullptr}}},
      {"empty description", {{"description", ""}}, "PATCH", {{"description", ""}, {"type", "server"}}},
      {"null description keeps current", {{"description", nullptr}}, "PATCH", {{"description", "Current"}, {"type", "server"}}},
      {"type field", {{"type", "custom"}}, "PATCH", {{"type", "custom"}}},
  };
  for (const auto& c : cases) {
    server_.clear_requests();
    client_.update_mcp("m1", c.fields);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /mcps/m1", c.method + " /mcps/m1"})) << c.label;
    EXPECT_EQ(server_.last_request().json(), c.body) << c.label;
  }
  server_.clear_requests();
  client_.update_mcp("bare", {{"description", nullptr}});
  EXPECT_EQ(server_.last_request().json(), Json({{"type", "server"}}));
  server_.clear_requests();
  client_.update_mcp("m1", {{"type", "custom"}, {"name", "n"}, {"transport", "t"}, {"config", Json::object()}});
  EXPECT_EQ(server_.last_request().method, "PUT");
  EXPECT_EQ(server_.last_request().json()["type"], "custom");
}

TEST_F(MCPWriteTest, UpdateWithoutFieldsOrThroughAHandleSkipsTheFetch) {
  client_.update_mcp("m1");
  MCP handle("files", std::string("m2"));
  handle.transport = "sse";
  handle.description = "From handle";
  client_.update_mcp(handle, Json::object());
  client_.update_mcp(handle, {{"config", {{"k", 1}}}});
  EXPECT_EQ(requests(), (std::vector<std::string>{"PATCH /mcps/m1", "PATCH /mcps/m2", "PATCH /mcps/m2"}));
  EXPECT_EQ(server_.requests()[0].body, "{}");
  EXPECT_EQ(server_.requests()[1].body, "{}");
  EXPECT_EQ(server_.last_request().json(), Json({{"config", {{"k", 1}}}, {"type", "server"}, {"transport", "sse"}}));

  MCP undeployed("files");
  for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
    undeployed.id = id;
    EXPECT_THAT([&] { client_.update_mcp(undeployed, {{"name", "x"}}); },
                ThrowsMessage<base::ValueError>(
                    StrEq("MCP instance has no id; cannot update.")));
  }
  EXPECT_EQ(server_.request_count(), 3u);
}

TEST_F(MCPWriteTest, UpsertByHandleIdOrName) {
  // A deployed handle: no fetch by the upsert, the update fetches by id.
  client_.upsert_mcp(MCP::from_id("m7"), {.description = ""});
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /mcps/m7", "PATCH /mcps/m7"}));
  EXPECT_EQ(server_.last_request().json(), Json({{"description", ""}, {"type", "server"}}));
  EXPECT_EQ(log_lines(base::logging::INFO), (std::vector<std::string>{"Updating MCP by instance: None"}));

  server_.clear_requests();
  capture_.clear();
  client_.upsert_mcp(kUuid, {.config = Json({{"k", 1}}), .fields = {{"transport", "sse"}}});
  const std::string path = std::string("/mcps/") + kUuid;
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET " + path, "GET " + path, "PUT " + path}));
  EXPECT_EQ(server_.last_request().json()["name"], "Stored");
  EXPECT_EQ(log_lines(base::logging::INFO), (std::vector<std::string>{std::string("Updating MCP by ID: ") + kUuid}));

  server_.on("GET", "/mcps/", Reply::json(envelope(Json::array({record("s", "files"), record("c", "files-extra", {{"account_id", "a"}}),
                                                                 record("mine", "FILES", {{"account_id", "a"}})}))));
  server_.clear_requests();
  capture_.clear();
  client_.upsert_mcp("files");
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /mcps/", "GET /mcps/mine", "PATCH /mcps/mine"}));
  EXPECT_EQ(server_.last_request().json(), Json({{"name", "files"}, {"type", "server"}}));
  EXPECT_EQ(log_lines(base::logging::INFO), (std::vector<std::string>{"Updating tenant-owned MCP: files"}));
}

TEST_F(MCPWriteTest, UpsertCreatesWhenNoTenantOwnedRecordHasTheName) {
  server_.on("GET", "/mcps/", Reply::json(envelope(Json::array({record("s", "Files"), record("x", "files2", {{"account_id", "a"}})}))));
  client_.upsert_mcp("files", {.description = " d ", .config = Json({{"k", 1}}), .fields = {{"metadata", nullptr}}});
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /mcps/", "POST /mcps/", "GET /mcps/new1"}));
  EXPECT_EQ(server_.requests()[1].body,
            R"({"name": "files", "type": "server", "transport": "stdio", "description": "d", "config": {"k": 1}, "metadata": null})");
  EXPECT_EQ(log_lines(base::logging::INFO),
            (std::vector<std::string>{"Only shared MCPs found for 'files'; creating tenant-owned copy", "Creating new MCP: files"}));

  capture_.clear();
  server_.clear_requests();
  client_.upsert_mcp("other");
  EXPECT_EQ(log_lines(base::logging::INFO), (std::vector<std::string>{"Creating new MCP: other"}));
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(MCPWriteTest, UpsertRefusesAmbiguousNamesAndOtherIdentifiers) {
  server_.on("GET", "/mcps/", Reply::json(envelope(Json::array({record("1", "files", {{"account_id", "a"}}),
                                                                 record("2", "Files", {{"account_id", "b"}})}))));
  EXPECT_THAT([&] { client_.upsert_mcp("files", {.config = Json({{"k", 1}})}); },
              ThrowsMessage<base::ValueError>(
                  StrEq("Multiple tenant-owned MCPs found with name 'files'")));
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /mcps/"}));
  for (const auto& [value, type] : std::vector<std::pair<Json, std::string>>{{Json(3), "int"}, {Json(true), "bool"}}) {
    try {
      client_.upsert_mcp(MCPIdentifier(value));
      FAIL() << "no error";
    } catch (const base::ValueError& error) {
      EXPECT_EQ(error.message(), "Invalid identifier type: " + type);
    }
  }
  server_.on("GET", "/mcps/*", Reply::json({{"detail", "no"}}, 404));
  EXPECT_THROW(client_.upsert_mcp(kUuid, {.config = Json({{"k", 1}})}), rovid_uve::NotFoundError);
  EXPECT_EQ(server_.last_request().method, "GET");
}

TEST_F(MCPWriteTest, ConnectionTestsSendTheConfigurationAndPassFailuresOn) {
  const Json config = {{"transport", "sse"}, {"url", "http://mcp"}, {"headers", {{"b", 1}, {"a", 2}}}};
  server_.on("POST", "/mcps/connect", Reply::json(envelope({{"connected", true}})));
  EXPECT_EQ(client_.test_mcp_connection(config), Json({{"connected", true}}));
  EXPECT_EQ(client_.test_mcp_connection_from_config(config), Json({{"connected", true}}));
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.target, "/mcps/connect");
    EXPECT_EQ(request.body, R"({"transport": "sse", "url": "http://mcp", "headers": {"b": 1, "a": 2}})");
  }
  server_.on("POST", "/mcps/connect", Reply::json({{"detail", "refused"}}, 400));
  try {
    client_.test_mcp_connection(config);
    FAIL() << "no error";
  } catch (const rovid_uve::ValidationError& error) {
    const auto lines = log_lines(base::logging::ERROR);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("Failed to test MCP connection: ") + error.what());
  }
}

TEST_F(MCPWriteTest, StoredServerToolsAreShapedFromEveryAnswer) {
  struct Case {
    Reply reply;
    Json expected;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {Reply::json(envelope(Json::array({{{"name", "t"}}}))), Json::array({{{"name", "t"}}}), ""},
      {Reply::json(envelope({{"tools", Json::array({{{"name", "u"}}})}})), Json::array({{{"name", "u"}}}), ""},
      {Reply::json(envelope({{"tools", Json::array()}})), Json::array(), ""},
      {Reply::json(envelope({{"tools", nullptr}})), Json::array(), ""},
      {Reply::json(envelope({{"items", 1}, {"count", 2}})), Json::array(),
       "Unexpected MCP tools response keys ['items', 'count']; returning empty list"},
      {Reply::text("plain"), Json::array(), "Unexpected MCP tools response type str; returning empty list"},
      {Reply::status_only(204), Json::array(), ""},
  };
  for (const auto& c : cases) {
    capture_.clear();
    server_.on("GET", "/mcps/m 1/tools", c.reply);
    EXPECT_EQ(client_.get_mcp_tools("m 1"), c.expected);
    EXPECT_EQ(server_.last_request().target, "/mcps/m%201/tools");
    const auto warnings = log_lines(base::logging::WARNING);
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
  server_.on("GET", "/mcps/gone/tools", Reply::json({{"detail", "no"}}, 404));
  capture_.clear();
  EXPECT_THROW(client_.get_mcp_tools("gone"), rovid_uve::NotFoundError);
  EXPECT_TRUE(capture_.entries().empty());
}

TEST_F(MCPWriteTest, ToolsFromAConfigurationAreShapedAndFailuresLogged) {
  const Json config = {{"command", "srv"}};
  struct Case {
    Reply reply;
    Json expected;
  };
  const std::vector<Case> cases = {
      {Reply::json(envelope({{"tools", Json::array({{{"name", "t"}}})}})), Json::array({{{"name", "t"}}})},
      {Reply::json(envelope({{"other", 1}})), Json::array()},
      {Reply::json(envelope({{"tools", ""}})), Json::array()},
      {Reply::status_only(204), Json::array()},
  };
  for (const auto& c : cases) {
    server_.on("POST", "/mcps/connect/tools", c.reply);
    EXPECT_EQ(client_.get_mcp_tools_from_config(config), c.expected);
    EXPECT_EQ(server_.last_request().body, R"({"command": "srv"})");
  }
  EXPECT_TRUE(capture_.entries().empty());
  server_.on("POST", "/mcps/connect/tools", Reply::json(envelope(Json::array({1}))));
  EXPECT_THROW(client_.get_mcp_tools_from_config(config), base::TypeError);
  server_.on("POST", "/mcps/connect/tools", Reply::json({{"detail", "bad config"}}, 422));
  EXPECT_THROW(client_.get_mcp_tools_from_config(config), rovid_uve::ValidationError);
  const auto lines = log_lines(base::logging::ERROR);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("Failed to get MCP tools from config: ", 0), 0u) << line;
}

}  // namespace
