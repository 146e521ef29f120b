// Resource files, the raw fetch over loopback HTTP and the export of a
// resource with its spinners, warning and success line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../../support/loopback_server.hpp"
#include "../../support/temp_dir.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/core/views.hpp"
#include "rovid_uve/cli/io.hpp"

namespace rovid_uve::cli {
namespace {

namespace fs = std::filesystem;
using base::Json;
using base::loads;
using zid_test::Reply;

std::shared_ptr<console::StringIO> quiet_io() {
  auto io = std::make_shared<console::StringIO>();
  io->set_terminal_width(100);
  io->set_terminal(console::Stream::out, false);
  io->set_no_color(true);
  return io;
}

std::string load_error(const fs::path& path, std::string_view type) {
  try {
    load_resource_from_file_with_validation(path, type);
  } catch (const CommandError& e) {
    EXPECT_TRUE(e.cause());
    return e.message();
  }
  return "<no error>";
}

TEST(ResourceFileTest, LoadFaultsAreNamed) {
  zid_test::TempDir dir;
  std::ofstream(dir.path() / "bad.json") << "{";
  std::ofstream(dir.path() / "bad.yaml") << "a: [1\n";
  std::ofstream(dir.path() / "list.json") << "[1, 2]";
  EXPECT_EQ(load_error(dir.path() / "missing.json", "MCP"), "File not found: " + (dir.path() / "missing.json").string());
  EXPECT_EQ(load_error(dir.path() / "missing.txt", "MCP").rfind("Invalid mcp file format: Unsupported file format: .txt", 0), 0u);
  EXPECT_EQ(load_error(dir.path() / "bad.json", "MCP").rfind("Invalid mcp file format: ", 0), 0u);
  EXPECT_EQ(load_error(dir.path() / "bad.yaml", "Tool").rfind("Failed to load tool file: ", 0), 0u);
  EXPECT_EQ(load_resource_from_file_with_validation(dir.path() / "list.json", "tool"), loads("[1, 2]"));
}

TEST(ResourceFileTest, NewExportsArePrivateAndFailuresNamed) {
  zid_test::TempDir dir;
  const fs::path out = dir.path() / "agent.yaml";
  export_resource_to_file_with_validation(loads(R"({"name": "a", "api_key": "sk-secret"})"), out, "yaml");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("name: a"), std::string::npos) << text;
  try {
    export_resource_to_file_with_validation(loads(R"({"name": "a"})"), dir.path() / "no" / "such" / "x.json");
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(e.message().rfind("Failed to export resource: ", 0), 0u) << e.message();
  }
}

TEST(RawFetchTest, DataMemberBodyOrWarning) {
  zid_test::LoopbackServer server;
  server.on("GET", "/agents/a-1", Reply::json({{"success", true}, {"data", {{"id", "a-1"}, {"extra", 1}}}}));
  server.on("GET", "/tools/t-1", Reply::json({{"id", "t-1"}}));
  server.on("GET", "/mcps/m-1", Reply::json({{"data", nullptr}}));
  BaseClient client({.api_url = server.url(), .api_key = "k", .load_env = false});
  auto io = quiet_io();
  console::ScopedIO scoped(io);
  EXPECT_EQ(fetch_raw_resource_details(client, std::string("  a-1 "), "agents"), loads(R"({"id": "a-1", "extra": 1})"));
  EXPECT_EQ(fetch_raw_resource_details(client, std::string("t-1"), "tools"), loads(R"({"id": "t-1"})"));
  EXPECT_EQ(fetch_raw_resource_details(client, std::string("m-1"), "mcps"), Json());
  const std::size_t before = server.requests().size();
  EXPECT_EQ(fetch_raw_resource_details(client, std::string("   "), "agents"), std::nullopt);
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(io->out_text(), "");
  EXPECT_EQ(fetch_raw_resource_details(client, std::string("nope"), "agents"), std::nullopt);
  EXPECT_EQ(io->out_text().rfind("Failed to fetch raw agents details: ", 0), 0u) << io->out_text();
  EXPECT_EQ(server.last_request().header("X-API-Key"), "k");
}

TEST(ResourceExportTest, FallsBackToTheResourceAtHand) {
  zid_test::TempDir dir;
  auto io = quiet_io();
  console::ScopedIO scoped(io);
  int calls = 0;
  const Json at_hand = loads(R"({"id": " ", "name": "local"})");
  handle_resource_export(nullptr, at_hand, dir.path() / "t.YML", "tool", [&](const std::string&) {
    ++calls;
    return loads("{}");
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(io->out_text(), "\xE2\x9C\x85 Tool exported to: " + (dir.path() / "t.YML").string() + " (format: yaml)\n");

  const Json with_id = loads(R"({"id": "a-1", "name": "local"})");
  handle_resource_export(nullptr, with_id, dir.path() / "a.json", "agent",
                         [&](const std::string& id) -> Json { throw std::runtime_error("404 " + id); });
  std::ifstream in(dir.path() / "a.json");
  const Json written = Json::parse(in);
  EXPECT_EQ(written["name"], "local");
}

}  // namespace
}  // namespace rovid_uve::cli
