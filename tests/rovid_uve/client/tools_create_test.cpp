#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "rovid_uve/client/detail/tools_internal.hpp"
#include "rovid_uve/client/tool_client_fixture.hpp"
#include "rovid_uve/exceptions.hpp"

namespace {

using base::Json;
using rovid_uve::Tool;
using Fields = std::vector<std::pair<std::string, std::string>>;
using zid_test::envelope;
using zid_test::file_parts;
using zid_test::folder_names;
using zid_test::form_fields;
using zid_test::Reply;
using zid_test::tool_record;
namespace td = rovid_uve::tools_detail;

class ToolCreateTest : public zid_test::ToolClientFixture {
 protected:
  void answer_uploads(Reply reply = Reply::json(envelope(tool_record("t1", "calc")))) {
    server_.on("POST", "/tools/upload", watching(std::move(reply)));
  }
  // The one upload's file name, checked against the pattern <prefix>XXXXXX.py.
  std::string uploaded_file_name(const std::string& prefix) {
    const auto files = file_parts(server_.last_request());
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    EXPECT_EQ(files[0].name, "file");
    EXPECT_EQ(files[0].content_type, "application/octet-stream");
    const std::string name = files[0].filename.value_or("");
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_TRUE(std::regex_match(name.substr(std::min(prefix.size(), name.size())), std::regex("[A-Za-z0-9]{6}\\.py")))
        << name;
    return name;
  }
};

TEST_F(ToolCreateTest, CreateToolFromAFileSendsTheDefaultsAndTheSourceWithLfLineEnds) {
  answer_uploads();
  const std::string path = write_file("src/calc.py", "def add(a, b):\r\n    return a + b\r\n");
  const Tool tool = client_.create_tool(path);
  EXPECT_EQ(tool.id, "t1");
  EXPECT_EQ(tool.client(), &client_);

  const auto request = server_.last_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/tools/upload");
  EXPECT_EQ(form_fields(request), (Fields{{"name", "calc"},
                                          {"type", "custom"},
                                          {"framework", "langchain"},
                                          {"version", "1.0"},
                                          {"description", "A custom tool"}}));
  const std::string sent_name = uploaded_file_name("calc_");
  EXPECT_EQ(file_parts(request)[0].body, "def add(a, b):\n    return a + b\n");
  // The file the server was sent from sat in the temporary folder, owner-only;
  // it is gone now.
  ASSERT_EQ(seen().size(), 1u);
  ASSERT_EQ(seen()[0].size(), 1u);
  EXPECT_EQ(seen()[0][0].name, sent_name);
  EXPECT_EQ(seen()[0][0].mode, 0600u);
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, CreateToolFieldsFollowNameDescriptionTypeTagsAndFurtherFields) {
  answer_uploads();
  const std::string path = write_file("calc.py", "x = 1\n");
  struct Case {
    rovid_uve::ToolCreateOptions options;
    Fields expected;
    std::string file_prefix;
  };
  const std::vector<Case> cases = {
      {{.name = "", .description = ""},
       {{"name", "calc"}, {"type", "custom"}, {"framework", "langchain"}, {"version", "1.0"},
        {"description", "A custom tool"}},
       "calc_"},
      {{.name = "  spaced ", .description = "   ", .framework = "crewai"},
       {{"name", "spaced"}, {"type", "custom"}, {"framework", "crewai"}, {"version", "1.0"}, {"description", ""}},
       "  spaced _"},
      {{.name = "   ", .description = " Adds. "},
       {{"name", ""}, {"type", "custom"}, {"framework", "langchain"}, {"version", "1.0"}, {"description", "Adds."}},
       "   _"},
      {{.fields = {{"tool_type", "native"}, {"tags", Json::array({" a ", "b", " ", "a"})}, {"version", nullptr}}},
       {{"name", "calc"}, {"type", "native"}, {"framework", "langchain"}, {"version", ""},
        {"description", "A native tool"}, {"tags", "a,b,,a"}},
       "calc_"},
      {{.description = "d", .fields = {{"tags", " x , y "}, {"type", "other"}, {"owner", 7}, {"flag", true}}},
       {{"name", "calc"}, {"type", "other"}, {"framework", "langchain"}, {"version", "1.0"}, {"description", "d"},
        {"tags", " x , y "}, {"owner", "7"}, {"flag", "true"}},
       "calc_"},
      {{.description = "d", .fields = {{"tags", Json::array()}}},
       {{"name", "calc"}, {"type", "custom"}, {"framework", "langchain"}, {"version", "1.0"}, {"description", "d"}},
       "calc_"},
      {{.description = "d", .fields = {{"tags", ""}}},
       {{"name", "calc"}, {"type", "custom"}, {"framework", "langchain"}, {"version", "1.0"}, {"description", "d"}},
       "calc_"},
  };
  for (const auto& c : cases) {
    client_.create_tool(path, c.options);
    const auto request = server_.last_request();
    EXPECT_EQ(form_fields(request), c.expected) << c.expected[0].second;
    uploaded_file_name(c.file_prefix);
  }
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, NameFromFileDropsOnlyTheLastExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dir/calc.py", "calc"}, {"a.b.py", "a.b"}, {".hidden", ".hidden"}, {"..x", "..x"},
      {"trail.", "trail"},     {"plain", "plain"}, {"/abs/x.tar.gz", "x.tar"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(td::extract_name_from_file(path), name) << path;
}

TEST_F(ToolCreateTest, AMissingOrUnreadableFileFailsBeforeAnyRequest) {
  answer_uploads();
  const std::string missing = (scratch_ / "nope.py").string();
  try {
    client_.create_tool(missing);
    FAIL() << "no error";
  } catch (const base::FileNotFoundError& error) {
    EXPECT_EQ(error.message(), "Tool file not found: " + missing);
  }
  std::filesystem::create_directories(scratch_);
  std::filesystem::create_symlink(scratch_ / "gone", scratch_ / "dangling.py");
  EXPECT_THROW(client_.create_tool((scratch_ / "dangling.py").string()), base::FileNotFoundError);
  const std::string latin1 = write_file("bad.py", "caf\xe9\n");
  EXPECT_THROW(client_.create_tool(latin1), base::UnicodeDecodeError);
  EXPECT_THROW(client_.create_tool(scratch_.string()), base::OSError);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(folder_names(tmp_).empty());
}

// An endless file is refused once it passes the size limit instead of being
// read until memory runs out.
TEST_F(ToolCreateTest, AnEndlessOrHugeFileIsRefusedBeforeAnyRequest) {
  answer_uploads();
  try {
    client_.create_tool("/dev/zero");
    FAIL() << "no error";
  } catch (const base::ValueError& error) {
    EXPECT_EQ(error.message(), "Tool file too large: /dev/zero (more than 64 MiB)");
  }
  const std::string at_limit = write_file("big.py", std::string(td::kMaxToolFileBytes, '#'));
  EXPECT_EQ(td::validate_and_read_file(at_limit).size(), td::kMaxToolFileBytes);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, CreateFromCodeWritesTheCodeUnchangedAndSendsNoMadeUpDescription) {
  answer_uploads();
  client_.create_tool_from_code("calc", "a = 1\r\nb = 2\r");
  auto request = server_.last_request();
  EXPECT_EQ(form_fields(request),
            (Fields{{"name", "calc"}, {"type", "custom"}, {"framework", "langchain"}, {"version", "1.0"}}));
  EXPECT_EQ(file_parts(request)[0].body, "a = 1\r\nb = 2\r");
  uploaded_file_name("calc_");

  client_.create_tool_from_code(" calc ", "x", {.framework = "f", .description = " d ", .tags = {{" t1", "t2 "}}});
  request = server_.last_request();
  EXPECT_EQ(form_fields(request), (Fields{{"name", "calc"}, {"type", "custom"}, {"framework", "f"},
                                          {"version", "1.0"}, {"description", "d"}, {"tags", "t1,t2"}}));
  uploaded_file_name(" calc _");
  EXPECT_TRUE(folder_names(tmp_).empty());
}

// A tool name is only the start of a file name: separators and NUL cannot
// move the temporary file out of the temporary folder, whatever the name.
TEST_F(ToolCreateTest, ToolNamesNeverPlaceTheTemporaryFileOutsideTheTemporaryFolder) {
  answer_uploads();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../escape", ".._escape_"},
      {"../../escape", ".._.._escape_"},
      {"sub/dir/name", "sub_dir_name_"},
      {"/abs", "_abs_"},
      {"..", ".._"},
      {std::string("nul\0/../x", 9), "nul__.._x_"},
  };
  for (const auto& [name, prefix] : cases) {
    client_.create_tool_from_code(name, "pass\n");
    const std::string sent = uploaded_file_name(prefix);
    EXPECT_EQ(sent.find('/'), std::string::npos);
    ASSERT_FALSE(seen().empty());
    ASSERT_EQ(seen().back().size(), 1u) << prefix;
    EXPECT_EQ(seen().back()[0].name, sent);
    EXPECT_EQ(seen().back()[0].mode, 0600u);
  }
  // Nothing was written beside the temporary folder or above the test's
  // scratch root, and nothing stayed in it.
  EXPECT_EQ(folder_names(root_.path()), (std::vector<std::string>{"tmp"}));
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, ALongNameIsCutToAFileNameTheFileSystemTakes) {
  answer_uploads();
  const std::string name(300, 'n');
  client_.create_tool_from_code(name, "pass\n");
  const std::string sent = file_parts(server_.last_request())[0].filename.value_or("");
  EXPECT_EQ(sent.size(), 255u);
  EXPECT_EQ(sent.substr(0, 246), std::string(246, 'n'));
  // A multi-byte character is never split.
  const std::string wide = std::string(245, 'w') + "\xc3\xa9\xc3\xa9";
  EXPECT_EQ(td::temp_file_prefix(wide), std::string(245, 'w'));
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, TheTemporaryFileIsRemovedOnEveryFailure) {
  const std::string path = write_file("calc.py", "x = 1\n");
  const std::vector<std::pair<Reply, std::string>> failures = {
      {Reply::json({{"detail", "bad tool"}}, 422), "ValidationError"},
      {Reply::json({{"success", false}, {"error", "Broken"}, {"message", "no"}}), "envelope"},
      {Reply::json(envelope({{"id", "t1"}})), "record without name"},
      {Reply::status_only(204), "no content"},
  };
  for (const auto& [reply, label] : failures) {
    answer_uploads(reply);
    EXPECT_ANY_THROW(client_.create_tool(path)) << label;
    EXPECT_ANY_THROW(client_.create_tool_from_code("calc", "x")) << label;
    EXPECT_TRUE(folder_names(tmp_).empty()) << label;
  }
  // The platform was reached each time, with the file in place.
  for (const auto& files : seen()) EXPECT_EQ(files.size(), 1u);
  answer_uploads(Reply::json({{"detail", "bad tool"}}, 422));
  EXPECT_THROW(client_.create_tool(path), rovid_uve::ValidationError);
}

TEST_F(ToolCreateTest, AnUnreachablePlatformStillLeavesNoFile) {
  rovid_uve::ToolClient offline({.api_url = "http://127.0.0.1:1", .api_key = "k", .timeout = 0.5,
                                 .load_env = false, .timing = zid_test::fake_timing(clock_)});
  EXPECT_THROW(offline.create_tool_from_code("calc", "x"), rovid_uve::APIError);
  EXPECT_TRUE(folder_names(tmp_).empty());
}

TEST_F(ToolCreateTest, AnUnusableTemporaryFolderFailsBeforeAnyRequest) {
  answer_uploads();
  const std::string not_a_folder = write_file("plain-file", "");
  base::env::ScopedVar tmpdir("TMPDIR", not_a_folder);
  EXPECT_THROW(client_.create_tool_from_code("calc", "x"), base::OSError);
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
