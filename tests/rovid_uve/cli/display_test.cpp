// Outcome messages, the json envelope and view routing, API error printouts
// and the mode-aware hints they use.
#include <gtest/gtest.h>

#include "console/io.hpp"
#include "rovid_uve/cli/command/object.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/display.hpp"
#include "rovid_uve/cli/hints.hpp"
#include "rovid_uve/exceptions.hpp"
#include "cli_test_support.hpp"

namespace rovid_uve::cli {
namespace {

using base::Json;
using base::loads;

// A context over test streams whose object holds the given view.
struct Fixture {
  explicit Fixture(std::optional<std::string> view = std::nullopt, bool slash = false, std::string input = {})
      : io(make_io(std::move(input))), scoped(io), ctx(root, "zid", nullptr, io) {
    ctx.obj = std::make_shared<ContextObject>();
    if (view) ctx.obj->set("view", *view);
    if (slash) ctx.obj->set("_slash_session", std::string("session"));
  }
  static std::shared_ptr<console::StringIO> make_io(std::string input) {
    auto io = std::make_shared<console::StringIO>(std::move(input));
    io->set_terminal_width(80);
    io->set_terminal(console::Stream::in, false);
    io->set_terminal(console::Stream::out, false);
    io->set_no_color(true);
    return io;
  }
  std::shared_ptr<console::StringIO> io;
  console::ScopedIO scoped;
  Command root{.name = "zid"};
  Context ctx;
};

TEST(HintsTest, ModesAndForms) {
  Fixture cli;
  Fixture palette(std::nullopt, true);
  EXPECT_FALSE(in_slash_mode(nullptr));
  EXPECT_FALSE(in_slash_mode(&cli.ctx));
  EXPECT_TRUE(in_slash_mode(&palette.ctx));
  cli.ctx.obj->set("_slash_session", std::any());
  EXPECT_FALSE(in_slash_mode(&cli.ctx));
  cli.ctx.obj->set("_slash_session", std::string());
  EXPECT_FALSE(in_slash_mode(&cli.ctx));

  EXPECT_EQ(command_hint("accounts add", "login"), "zid accounts add");
  EXPECT_EQ(command_hint("", "login"), std::nullopt);
  EXPECT_EQ(command_hint("accounts add", "login", &palette.ctx), "/login");
  EXPECT_EQ(command_hint("accounts add", "/help", &palette.ctx), "/help");
  EXPECT_EQ(command_hint("accounts add", "", &palette.ctx), std::nullopt);
  EXPECT_EQ(command_hint("accounts add", std::nullopt, &palette.ctx), std::nullopt);

  EXPECT_EQ(format_command_hint("zid x"), "[bold #40B4E5]zid x[/]");
  EXPECT_EQ(format_command_hint("zid x", ""), "[bold #40B4E5]zid x[/]");
  EXPECT_EQ(format_command_hint("zid x", "Do it"), "[bold #40B4E5]zid x[/]  [#D1D5DB]Do it[/#D1D5DB]");
  EXPECT_EQ(format_command_hint("", "Do it"), std::nullopt);
}

TEST(JsonOutputTest, EnvelopesInTheJsonViewOnly) {
  {
    Fixture f("json");
    handle_json_output(&f.ctx);
    EXPECT_EQ(f.io->out_text(), "{\n  \"success\": true\n}\n");
  }
  {
    Fixture f("json");
    handle_json_output(&f.ctx, Json::array());
    handle_json_output(&f.ctx, Json(false));
    handle_json_output(&f.ctx, loads(R"({"name": "caf\u00e9", "id": 1})"));
    EXPECT_EQ(f.io->out_text(), "[]\nfalse\n{\n  \"name\": \"caf\\u00e9\",\n  \"id\": 1\n}\n");
  }
  {
    Fixture f("json");
    const NotFoundError api("Agent not found", {.status_code = 404, .error_type = "not_found"});
    handle_json_output(&f.ctx, loads("{}"), &api);
    const CommandError plain("bad value");
    handle_json_output(&f.ctx, std::nullopt, &plain);
    EXPECT_EQ(f.io->out_text(),
              "{\n  \"error\": \"Agent not found\",\n  \"status_code\": 404,\n  \"error_type\": \"not_found\",\n"
              "  \"details\": null\n}\n{\n  \"error\": \"bad value\"\n}\n");
  }
  for (const char* view : {"JSON", "rich", "plain", "md"}) {
    Fixture f(view);
    const CommandError plain("bad value");
    handle_json_output(&f.ctx, std::nullopt, &plain);
    handle_json_output(&f.ctx, Json(1));
    EXPECT_EQ(f.io->out_text(), "") << view;
  }
  handle_json_output(nullptr, Json(1));
}

TEST(RichOutputTest, PrintedOutsideTheJsonViewAndNeverEmpty) {
  {
    Fixture f("json");
    handle_rich_output(&f.ctx, "[bold]hello[/bold]");
    EXPECT_EQ(f.io->out_text(), "");
  }
  {
    Fixture f("plain");
    handle_rich_output(&f.ctx, "");
    handle_rich_output(&f.ctx, console::Text(""));
    handle_rich_output(&f.ctx, "[bold]hello[/bold]");
    handle_rich_output(nullptr, display_update_success("Agent", "demo"));
    handle_rich_output(&f.ctx, display_deletion_success("MCP", "x[/]"));
    EXPECT_EQ(f.io->out_text(), "hello\n\xE2\x9C\x85 Agent 'demo' updated successfully\n"
                                "[bold #7FA089]\xE2\x9C\x85 MCP 'x[/]' deleted successfully[/]\n");
  }
}

TEST(StandardMessagesTest, CreationPanelBody) {
  Fixture f;
  handle_rich_output(&f.ctx, display_creation_success("Tool", "calc", "t-1", {{"Framework", Json("langchain")},
                                                                               {"Limit", Json()}}));
  handle_rich_output(&f.ctx, display_creation_success("Tool", "calc", "t-2"));
  const std::string out = f.io->out_text();
  EXPECT_NE(out.find("\xF0\x9F\xA4\x96 Tool Created"), std::string::npos) << out;
  EXPECT_NE(out.find("\xE2\x9C\x85 Tool 'calc' created successfully!"), std::string::npos) << out;
  EXPECT_NE(out.find(" ID: t-1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" Framework: langchain "), std::string::npos) << out;
  EXPECT_NE(out.find(" Limit: None "), std::string::npos) << out;
  // Without extra fields the body ends with the id: the next line is the rule.
  const auto id2 = out.find(" ID: t-2 ");
  ASSERT_NE(id2, std::string::npos);
  const auto next = out.find('\n', id2);
  EXPECT_EQ(out.substr(next + 1, 4), " \xE2\x94\x80") << out;
}

TEST(StandardMessagesTest, ResultDataReadsFieldsInOrder) {
  const Json record = loads(R"({"name": "demo", "id": 42, "description": null})");
  auto reader = [&](const std::string& f) -> std::optional<Json> {
    if (f == "boom") throw std::runtime_error("unreadable");
    if (!record.contains(f)) return std::nullopt;
    return record.at(f);
  };
  EXPECT_EQ(base::dumps(build_resource_result_data(reader, {"id", "name", "description", "missing", "boom", "name"})),
            R"({"id": "42", "name": "demo", "description": null, "missing": "N/A", "boom": "N/A"})");
  auto null_id = [](const std::string&) -> std::optional<Json> { return Json(); };
  EXPECT_EQ(build_resource_result_data(null_id, {"id"})["id"], "None");
}

TEST(StandardMessagesTest, ConfirmationAsksAboutTheLowerCasedType) {
  {
    Fixture f(std::nullopt, false, "n\n");
    EXPECT_FALSE(display_confirmation_prompt("MCP", "srv"));
    // Not a terminal: nothing besides the question.
    EXPECT_EQ(f.io->out_text(), "Are you sure you want to delete mcp 'srv'? [y/N]: ");
  }
  {
    Fixture f(std::nullopt, false, "maybe\nYES\n");
    EXPECT_TRUE(display_confirmation_prompt("MCP", "srv"));
    EXPECT_EQ(f.io->out_text(), "Are you sure you want to delete mcp 'srv'? [y/N]: Error: invalid input\n"
                                "Are you sure you want to delete mcp 'srv'? [y/N]: ");
  }
  {
    Fixture f(std::nullopt, false, "\n");
    EXPECT_FALSE(display_confirmation_prompt("MCP", "srv"));
  }
  {
    Fixture f(std::nullopt, false, "");
    EXPECT_THROW(display_confirmation_prompt("MCP", "srv"), Abort);
  }
}

TEST(StandardMessagesTest, NextStepsPanelByMode) {
  {
    Fixture f;
    handle_rich_output(&f.ctx, display_agent_run_suggestions(std::nullopt, std::nullopt, &f.ctx));
    const std::string out = f.io->out_text();
    EXPECT_NE(out.find("zid agents run  \"Your message here\""), std::string::npos) << out;
    EXPECT_NE(out.find("zid agents run \"\" \"Your message here\""), std::string::npos) << out;
    EXPECT_NE(out.find("   --chat-history  Include previous conversation"), std::string::npos) << out;
    EXPECT_NE(out.find("   --file          Attach files"), std::string::npos) << out;
    EXPECT_NE(out.find("Input text can be positional OR use --input flag (both work!)"), std::string::npos) << out;
  }
  {
    Fixture f(std::nullopt, true);
    handle_rich_output(&f.ctx, display_agent_run_suggestions("a-1", "helper", &f.ctx));
    const std::string out = f.io->out_text();
    EXPECT_NE(out.find("Start chatting with helper right here:"), std::string::npos) << out;
    EXPECT_NE(out.find("   /details  Show configuration (toggle preview)"), std::string::npos) << out;
    EXPECT_EQ(out.find("agents run"), std::string::npos) << out;
    EXPECT_EQ(out.find("Available options"), std::string::npos) << out;
  }
}

TEST(ApiErrorTest, FullReportShapes) {
  struct Case {
    std::string message;
    std::optional<int> status;
    std::optional<Json> payload;
    std::string expected;
  };
  const Case cases[] = {
      {"  ", 404, std::nullopt, "API Error: Unknown error\nStatus: 404\nDetails: None\n"},
      {"first\nsecond", std::nullopt, loads(R"({"detail": "Not Found"})"),
       "API Error: first\nDetails: {'detail': 'Not Found'}\n"},
      {"Invalid", 422,
       loads(R"({"detail": [{"loc": ["body", "name", 0], "msg": "field required", "type": "missing"},
                            {"loc": [], "msg": "bad"}, "plain item"]})"),
       "API Error: Invalid\nStatus: 422\nValidation Errors:\n  \xE2\x80\xA2 body -> name -> 0: field required\n"
       "    (missing)\n  \xE2\x80\xA2 field: bad\n  \xE2\x80\xA2 plain item\n"},
      {"x", 400, loads(R"({"detail": [], "details": "quota exceeded"})"),
       "API Error: x\nStatus: 400\nError Details:\n  \xE2\x80\xA2 quota exceeded\n"},
      {"x", 400, loads(R"({"details": ["a", 2]})"), "API Error: x\nStatus: 400\nError Details:\n  \xE2\x80\xA2 a\n  \xE2\x80\xA2 2\n"},
      {"x", 400, loads(R"({"details": []})"), "API Error: x\nStatus: 400\nDetails: {'details': []}\n"},
      {"x", 400, loads("{}"), "API Error: x\nStatus: 400\nDetails: {}\n"},
      {"x", 500, loads(R"(["a"])"), "API Error: x\nStatus: 500\nDetails: ['a']\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    print_api_error(APIError(c.message, {.status_code = c.status, .payload = c.payload}));
    EXPECT_EQ(f.io->out_text(), c.expected) << c.message;
  }
  Fixture f;
  print_api_error(std::runtime_error("plain failure"));
  print_api_error(Json("text value"));
  EXPECT_EQ(f.io->out_text(), "Error: plain failure\nError: text value\n");
}

TEST(ApiErrorTest, ShortReportNeverFolds) {
  Fixture f;
  const std::string long_text(120, 'x');
  display_api_error(NotFoundError(long_text), "tool creation");
  display_api_error(std::runtime_error("[/] oops"));
  EXPECT_EQ(f.io->out_text(), "Error during tool creation: " + long_text + "\nError type: NotFoundError\n"
                              "[bold #C97B6C]Error during operation: [/] oops[/]\nError type: Exception\n");
}

}  // namespace
}  // namespace rovid_uve::cli
