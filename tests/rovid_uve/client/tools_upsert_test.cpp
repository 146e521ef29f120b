#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/tool_client_fixture.hpp"
#include "rovid_uve/exceptions.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::Tool;
using rovid_uve::ToolIdentifier;
using zid_test::envelope;
using zid_test::file_parts;
using zid_test::folder_names;
using zid_test::form_fields;
using zid_test::Reply;
using zid_test::tool_record;

constexpr const char* kUuid = "123e4567-e89b-12d3-a456-426614174000";

class ToolUpsertTest : public zid_test::ToolClientFixture {
 protected:
  void SetUp() override {
    server_.on("GET", "/tools/*", Reply::json(envelope(tool_record(kUuid, "Stored", {{"account_id", "acc"}}))));
    server_.on("PUT", "/tools/*", Reply::json(envelope(tool_record("updated", "u"))));
    server_.on("PUT", "/tools/t1/upload", watching(Reply::json(envelope(tool_record("uploaded", "u")))));
    server_.on("POST", "/tools/upload", watching(Reply::json(envelope(tool_record("created", "c")))));
  }
  void platform_holds(const Json& tools) { server_.on("GET", "/tools/", Reply::json(envelope(tools))); }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::vector<std::string> info_lines(const base::logging::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.entries()) {
      if (e.level == base::logging::INFO) out.push_back(e.message);
    }
    return out;
  }
  base::logging::Capture capture_{"rovid_uve.tools", base::logging::DEBUG};
};

// The upsert itself does not fetch a handle's tool; the update by id then
// reads the current state before it writes.
TEST_F(ToolUpsertTest, AHandleWithAnIdIsUpdatedByThatId) {
  Tool handle("My Tool");
  handle.id = "t-9";
  const Tool result = client_.upsert_tool(handle, {.description = "d"});
  EXPECT_EQ(result.id, "updated");
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/t-9", "PUT /tools/t-9"}));
  const Json body = server_.last_request().json();
  EXPECT_EQ(body["name"], "My Tool");
  EXPECT_EQ(body["framework"], "langchain");
  EXPECT_EQ(body["description"], "d");
  EXPECT_EQ(info_lines(capture_), (std::vector<std::string>{"Updating tool by instance: My Tool"}));
}

TEST_F(ToolUpsertTest, AUuidIsAlwaysAnIdFetchedThenUpdated) {
  client_.upsert_tool(kUuid);
  const std::string path = std::string("/tools/") + kUuid;
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET " + path, "GET " + path, "PUT " + path}));
  // The fetched name goes back; no description; the default framework.
  const Json body = server_.last_request().json();
  EXPECT_EQ(body["name"], "Stored");
  EXPECT_EQ(body["framework"], "langchain");
  EXPECT_FALSE(body.contains("description"));
  EXPECT_EQ(info_lines(capture_), (std::vector<std::string>{std::string("Updating tool by ID: ") + kUuid}));

  server_.clear_requests();
  server_.on("GET", "/tools/*", Reply::json({{"detail", "missing"}}, 404));
  EXPECT_THROW(client_.upsert_tool(kUuid, {.code = "x = 1"}), rovid_uve::NotFoundError);
  EXPECT_EQ(requests(), (std::vector<std::string>{std::string("GET /tools/") + kUuid}));
}

TEST_F(ToolUpsertTest, AHandleWithoutIdGoesByItsNameAndAUuidNameIsAnId) {
  platform_holds(Json::array());
  client_.upsert_tool(Tool("fresh"), {.code = "x = 1"});
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/", "POST /tools/upload"}));
  server_.clear_requests();
  client_.upsert_tool(Tool(kUuid));
  EXPECT_EQ(requests().front(), std::string("GET /tools/") + kUuid);
}

TEST_F(ToolUpsertTest, TheOneTenantOwnedExactMatchIsUpdatedAmongSharedAndContainingNames) {
  platform_holds(Json::array({tool_record("shared", "Calc"), tool_record("other", "calculator", {{"account_id", "a"}}),
                              tool_record("mine", "CALC", {{"account_id", ""}})}));
  client_.upsert_tool("calc", {.fields = {{"version", "9"}}});
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/", "GET /tools/mine", "PUT /tools/mine"}));
  const Json body = server_.last_request().json();
  EXPECT_EQ(body["name"], "calc");  // the caller's spelling
  EXPECT_EQ(body["version"], "9");
  EXPECT_EQ(info_lines(capture_), (std::vector<std::string>{"Updating tenant-owned tool: calc"}));
}

TEST_F(ToolUpsertTest, TwoTenantOwnedMatchesAreAmbiguousWithOrWithoutCode) {
  platform_holds(Json::array({tool_record("1", "calc", {{"account_id", "a"}}), tool_record("2", "Calc", {{"account_id", "a"}})}));
  for (const std::optional<std::string>& code : {std::optional<std::string>(), std::optional<std::string>("x")}) {
    EXPECT_THAT([&] { client_.upsert_tool("calc", {.code = code}); },
                ThrowsMessage<base::ValueError>(
                    StrEq("Multiple tenant-owned tools found with name 'calc'")));
  }
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/", "GET /tools/"}));
}

TEST_F(ToolUpsertTest, OnlySharedToolsMakeATenantOwnedCopyFromCode) {
  platform_holds(Json::array({tool_record("s1", "calc")}));
  const Tool made = client_.upsert_tool("calc", {.code = "x = 1\n", .description = "Adds", .fields = {{"tags", Json::array({"m"})}}});
  EXPECT_EQ(made.id, "created");
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/", "POST /tools/upload"}));
  EXPECT_EQ(form_fields(server_.last_request()),
            (std::vector<std::pair<std::string, std::string>>{{"name", "calc"}, {"type", "custom"},
                                                               {"framework", "langchain"}, {"version", "1.0"},
                                                               {"description", "Adds"}, {"tags", "m"}}));
  EXPECT_EQ(file_parts(server_.last_request())[0].body, "x = 1\n");
  EXPECT_EQ(info_lines(capture_), (std::vector<std::string>{"Only shared tools found for 'calc'; creating tenant-owned copy",
                                                            "Creating new tool: calc"}));
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolUpsertTest, CreationNeedsCodeAndTakesNoFieldButTags) {
  platform_holds(Json::array({tool_record("s1", "calc")}));
  for (const std::optional<std::string>& code : {std::optional<std::string>(), std::optional<std::string>("")}) {
    capture_.clear();
    EXPECT_THAT([&] { client_.upsert_tool("calc", {.code = code}); },
                ThrowsMessage<base::ValueError>(
                    StrEq("Tool 'calc' not found and no code provided for creation")));
    EXPECT_EQ(info_lines(capture_), (std::vector<std::string>{"Only shared tools found for 'calc'; creating tenant-owned copy"}));
  }
  platform_holds(Json::array());
  EXPECT_THROW(client_.upsert_tool("calc", {.code = "x", .fields = {{"version", "2"}}}), base::TypeError);
  for (const auto& request : server_.requests()) EXPECT_EQ(request.method, "GET");
}

TEST_F(ToolUpsertTest, EmptyCodeMeansAMetadataUpdate) {
  Tool handle("calc");
  handle.id = "t1";
  client_.upsert_tool(handle, {.code = ""});
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/t1", "PUT /tools/t1"}));
}

TEST_F(ToolUpsertTest, CodeUpdatesUploadThroughATemporaryFileNamedAfterTheTool) {
  struct Case {
    std::string name;
    std::string prefix;
  };
  for (const auto& c : {Case{"calc", "calc_"}, Case{"", "tool_"}, Case{"../up", ".._up_"}}) {
    Tool handle(c.name);
    handle.id = "t1";
    client_.upsert_tool(handle, {.code = "y = 2\n"});
    const auto request = server_.last_request();
    EXPECT_EQ(request.target, "/tools/t1/upload");
    const auto files = file_parts(request);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename->rfind(c.prefix, 0), 0u) << *files[0].filename;
    EXPECT_EQ(files[0].filename->substr(files[0].filename->size() - 3), ".py");
    EXPECT_EQ(files[0].body, "y = 2\n");
    ASSERT_FALSE(seen().empty());
    ASSERT_EQ(seen().back().size(), 1u);
    EXPECT_EQ(seen().back()[0].name, *files[0].filename);
  }
  // Failed uploads leave nothing behind either.
  server_.on("PUT", "/tools/t1/upload", Reply::json({{"detail", "no"}}, 400));
  Tool handle("calc");
  handle.id = "t1";
  EXPECT_THROW(client_.upsert_tool(handle, {.code = "z"}), rovid_uve::ValidationError);
  EXPECT_TRUE(folder_names(tmp_).empty());
  EXPECT_EQ(folder_names(root_.path()), (std::vector<std::string>{"tmp"}));
}

TEST_F(ToolUpsertTest, IdentifiersOfOtherKindsAreRefused) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(5), "int"}, {Json(nullptr), "NoneType"}, {Json::array(), "list"}, {Json(1.5), "float"}};
  for (const auto& [value, type] : cases) {
    try {
      client_.upsert_tool(ToolIdentifier(value));
      FAIL() << "no error";
    } catch (const base::ValueError& error) {
      EXPECT_EQ(error.message(), "Invalid identifier type: " + type);
    }
  }
  EXPECT_EQ(server_.request_count(), 0u);
  platform_holds(Json::array());
  EXPECT_THROW(client_.upsert_tool(ToolIdentifier(Json("named"))), base::ValueError);  // a name, no code
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /tools/"}));
}

}  // namespace
