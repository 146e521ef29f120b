#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/detail/tools_internal.hpp"
#include "rovid_uve/client/tool_client_fixture.hpp"
#include "rovid_uve/exceptions.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::Tool;
using rovid_uve::ToolTags;
using Fields = std::vector<std::pair<std::string, std::string>>;
using zid_test::envelope;
using zid_test::file_parts;
using zid_test::folder_names;
using zid_test::form_fields;
using zid_test::Reply;
using zid_test::tool_record;
namespace td = rovid_uve::tools_detail;

Tool current_tool() {
  Tool tool("calc");
  tool.id = "t1";
  tool.tool_type = "native";
  tool.framework = "langchain";
  tool.version = "2.0";
  tool.description = "Adds numbers";
  tool.tags = ToolTags(std::vector<std::string>{"math", " util "});
  return tool;
}

TEST(ToolUpdatePayloadTest, TheCallersFieldsLieOverTheCurrentTool) {
  Tool bare("bare");
  bare.tool_type = std::nullopt;
  Tool empty_type("e");
  empty_type.tool_type = "";
  struct Case {
    std::string label;
    Tool current;
    Json fields;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"description trimmed, rest current", current_tool(), {{"description", "  New  "}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "New"}, {"tags", "math,util"}}},
      {"empty description sent, empty name sent", current_tool(), {{"description", ""}, {"name", ""}},
       {{"name", ""}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"}, {"description", ""},
        {"tags", "math,util"}}},
      {"tag list joined, empty tags keep current", current_tool(), {{"tags", Json::array({"a", " b ", 3, "", "a"})}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", "a,b,3,,a"}}},
      {"empty tag list sends current", current_tool(), {{"tags", Json::array()}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", "math,util"}}},
      {"tag text as written", current_tool(), {{"tags", " x , y "}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", " x , y "}}},
      {"empty type falls back and tool_type is ignored", current_tool(), {{"type", ""}, {"tool_type", "custom"}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", "math,util"}}},
      {"tool_type alone sets the type", current_tool(), {{"tool_type", "custom"}},
       {{"name", "calc"}, {"type", "custom"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", "math,util"}}},
      {"type wins over tool_type", current_tool(), {{"tool_type", "custom"}, {"type", "other"}},
       {{"name", "calc"}, {"type", "other"}, {"framework", "langchain"}, {"version", "2.0"},
        {"description", "Adds numbers"}, {"tags", "math,util"}}},
      {"explicit null framework, further field last", current_tool(),
       {{"framework", nullptr}, {"tool_script", "print()"}, {"version", "3"}},
       {{"name", "calc"}, {"type", "native"}, {"framework", nullptr}, {"version", "3"},
        {"description", "Adds numbers"}, {"tags", "math,util"}, {"tool_script", "print()"}}},
      {"nothing current", bare, {{"name", nullptr}},
       {{"name", "bare"}, {"type", "custom"}, {"framework", nullptr}, {"version", nullptr}}},
      {"empty current type", empty_type, {{"name", nullptr}},
       {{"name", "e"}, {"type", "custom"}, {"framework", nullptr}, {"version", nullptr}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(td::update_payload_from_fields(c.current, c.fields), c.expected) << c.label;
  }
  EXPECT_THROW(td::update_payload_from_fields(current_tool(), {{"current_tool", 1}}), base::TypeError);
}

class ToolUpdateTest : public zid_test::ToolClientFixture {
 protected:
  void SetUp() override {
    Json stored = tool_record("t1", "calc",
                              {{"tool_type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
                               {"description", "Adds numbers"}, {"tags", "math"}, {"account_id", "acc"}});
    server_.on("GET", "/tools/t1", Reply::json(envelope(stored)));
    server_.on("PUT", "/tools/t1", Reply::json(envelope(tool_record("t1", "calc2"))));
    server_.on("PUT", "/tools/t1/upload", watching(Reply::json(envelope(tool_record("t1", "calc3")))));
  }
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
};

TEST_F(ToolUpdateTest, UpdateByIdFetchesThenPutsTheFullDescription) {
  const Tool updated = client_.update_tool("t1", {{"description", "  Sums  "}});
  EXPECT_EQ(updated.name, "calc2");
  EXPECT_EQ(updated.client(), &client_);
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET /tools/t1", "PUT /tools/t1"}));
  EXPECT_EQ(server_.last_request().json(),
            Json({{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", "2.0"},
                  {"description", "Sums"}, {"tags", "math"}}));
  EXPECT_EQ(server_.last_request().body,
            R"({"name": "calc", "type": "native", "framework": "langchain", "version": "2.0", )"
            R"("description": "Sums", "tags": "math"})");
}

TEST_F(ToolUpdateTest, UpdateWithoutFieldsPutsAnEmptyObjectWithoutFetching) {
  client_.update_tool("t1");
  Tool handle = current_tool();
  client_.update_tool(handle, Json::object());
  EXPECT_EQ(methods(), (std::vector<std::string>{"PUT /tools/t1", "PUT /tools/t1"}));
  for (const auto& request : server_.requests()) EXPECT_EQ(request.body, "{}");
}

TEST_F(ToolUpdateTest, UpdateThroughAHandleUsesItsStateAndNeedsItsId) {
  client_.update_tool(current_tool(), {{"name", "renamed"}});
  EXPECT_EQ(methods(), (std::vector<std::string>{"PUT /tools/t1"}));
  EXPECT_EQ(server_.last_request().json()["name"], "renamed");
  EXPECT_EQ(server_.last_request().json()["tags"], "math,util");
  for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
    Tool handle = current_tool();
    handle.id = id;
    EXPECT_THAT([&] { client_.update_tool(handle); },
                ThrowsMessage<base::ValueError>(
                    StrEq("Tool instance has no id; cannot update.")));
  }
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(ToolUpdateTest, UpdateFailuresReachTheCaller) {
  server_.on("GET", "/tools/gone", Reply::json({{"detail", "no"}}, 404));
  server_.on("PUT", "/tools/t1", Reply::status_only(204));
  EXPECT_THROW(client_.update_tool("gone", {{"name", "x"}}), rovid_uve::NotFoundError);
  EXPECT_THROW(client_.update_tool("t1", {{"name", "x"}}), base::TypeError);
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET /tools/gone", "GET /tools/t1", "PUT /tools/t1"}));
}

TEST_F(ToolUpdateTest, UpdateViaFileUploadsTheFileUnderItsBaseNameWithTheUpdateFields) {
  const std::string path = write_file("deep/dir/new_calc.py", "v = 2\n");
  const Tool updated = client_.update_tool_via_file("t1", path, {{"tags", Json::array({"a", "b"})}, {"extra", "e"}});
  EXPECT_EQ(updated.name, "calc3");
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET /tools/t1", "PUT /tools/t1/upload"}));
  const auto request = server_.last_request();
  EXPECT_EQ(form_fields(request), (Fields{{"name", "calc"},
                                          {"type", "native"},
                                          {"framework", "langchain"},
                                          {"version", "2.0"},
                                          {"description", "Adds numbers"},
                                          {"tags", "a,b"},
                                          {"extra", "e"}}));
  const auto files = file_parts(request);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "file");
  EXPECT_EQ(files[0].filename, "new_calc.py");
  EXPECT_EQ(files[0].content_type, "application/octet-stream");
  EXPECT_EQ(files[0].body, "v = 2\n");
}

TEST_F(ToolUpdateTest, UpdateViaFileChecksTheFileFirstAndLogsUploadFailures) {
  base::logging::Capture capture("rovid_uve.tools", base::logging::DEBUG);
  const std::string missing = (scratch_ / "missing.py").string();
  try {
    client_.update_tool_via_file("t1", missing);
    FAIL() << "no error";
  } catch (const base::FileNotFoundError& error) {
    EXPECT_EQ(error.message(), "Tool file not found: " + missing);
  }
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(capture.entries().empty());

  server_.on("PUT", "/tools/t1/upload", Reply::json({{"detail", "rejected"}}, 400));
  const std::string path = write_file("calc.py", "x\n");
  EXPECT_THROW(client_.update_tool_via_file("t1", path), rovid_uve::ValidationError);
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, base::logging::ERROR);
  EXPECT_EQ(entries[0].message.rfind("Failed to update tool t1 via file: ", 0), 0u) << entries[0].message;
  EXPECT_NE(entries[0].message.find("rejected"), std::string::npos) << entries[0].message;
}

}  // namespace
