// Agent, tool, MCP and language-model records, and the plain terminal renderer.
#include <gtest/gtest.h>

#include "console/io.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "base/errors.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/agent.hpp"
#include "rovid_uve/models/common.hpp"
#include "rovid_uve/models/mcp.hpp"
#include "support/record_failures.hpp"
#include "rovid_uve/models/tool.hpp"

namespace {

using base::Json;
using zid_test::failures_of;
using rovid_uve::AgentResponse;
using rovid_uve::FieldsSet;
using rovid_uve::LanguageModelResponse;
using rovid_uve::MCPResponse;
using rovid_uve::ToolResponse;
using rovid_uve::TTYRenderer;

TEST(AgentResponse, OnlyIdAndName) {
  const auto a = AgentResponse::from_json(Json{{"id", "a1"}, {"name", "helper"}});
  EXPECT_EQ(a.id, "a1");
  EXPECT_EQ(a.name, "helper");
  EXPECT_EQ(a.model_fields_set, (FieldsSet{"id", "name"}));
  for (const auto name : AgentResponse::kFieldNames) {
    if (name != "id" && name != "name") {
      EXPECT_TRUE(a.get(name).is_null()) << name;
    }
  }
  EXPECT_EQ(a.get("name"), "helper");
}

TEST(AgentResponse, PresenceNullsAndDroppedKeys) {
  const Json source{{"id", "a1"},
                    {"name", "helper"},
                    {"description", nullptr},
                    {"tools", Json::array()},
                    {"timeout", 0},
                    {"agent_config", {{"timeout_seconds", 30}, {"filesystem", {{"type", "memory"}}}}},
                    {"created_at", "2024-03-01T09:00:00+02:00"},
                    {"account_id", "acc"},
                    {"model", "openai/gpt"},
                    {"provider", "openai"}};
  const auto a = AgentResponse::from_json(source);
  EXPECT_FALSE(a.description.has_value());
  EXPECT_EQ(a.model_fields_set,
            (FieldsSet{"id", "name", "description", "tools", "timeout", "agent_config", "created_at"}));
  EXPECT_TRUE(a.tools->empty());
  EXPECT_EQ(*a.timeout, 0);
  EXPECT_EQ((*a.agent_config)["filesystem"]["type"], "memory");
  EXPECT_EQ(a.created_at->isoformat(), "2024-03-01T09:00:00+02:00");
  EXPECT_EQ(*a.created_at->utc_offset(), std::chrono::hours(2));
  EXPECT_TRUE(a.get("model").is_null());
  EXPECT_EQ(a.get("created_at"), "2024-03-01T09:00:00+02:00");
  EXPECT_EQ(a.get("tools"), Json::array());
}

TEST(AgentResponse, ReportsEveryFailure) {
  const Json bad{{"name", nullptr},
                 {"tools", Json::array({"tool-id", Json::object(), 3})},
                 {"agents", "x"},
                 {"instruction", Json::object()},
                 {"timeout", 1.5},
                 {"metadata", Json::array()},
                 {"updated_at", true}};
  EXPECT_EQ(failures_of([&] { AgentResponse::from_json(bad); }),
            (std::vector<std::string>{
                "id: Field required", "name: Input should be a valid string",
                "instruction: Input should be a valid string", "tools.0: Input should be a valid dictionary",
                "tools.2: Input should be a valid dictionary", "agents: Input should be a valid list",
                "timeout: Input should be a valid integer, got a number with a fractional part",
                "metadata: Input should be a valid dictionary", "updated_at: Input should be a valid datetime"}));
  // Neighbouring forms that are converted.
  const auto lax = AgentResponse::from_json(Json{{"id", "a"}, {"name", "n"}, {"timeout", "30"}, {"created_at", 1.7e9}});
  EXPECT_EQ(*lax.timeout, 30);
  EXPECT_EQ(lax.created_at->isoformat(), "2023-11-14T22:13:20+00:00");
}

TEST(ToolResponse, FieldsAndTags) {
  const auto bare = ToolResponse::from_json(Json{{"id", ""}, {"name", ""}});
  EXPECT_FALSE(bare.account_id || bare.tool_type || bare.description || bare.framework || bare.version ||
               bare.tool_script || bare.tool_file || bare.tags);
  const auto text_tags =
      ToolResponse::from_json(Json{{"id", "t"}, {"name", "n"}, {"tags", "a,b"}, {"tool_script", "x = 1"}, {"extra", 1}});
  EXPECT_EQ(std::get<std::string>(*text_tags.tags), "a,b");
  EXPECT_FALSE(text_tags.tool_type.has_value());
  EXPECT_FALSE(text_tags.model_fields_set.contains("extra"));
  const auto list_tags = ToolResponse::from_json(Json{{"id", "t"}, {"name", "n"}, {"tags", {"b", "a"}}});
  EXPECT_EQ(std::get<std::vector<std::string>>(*list_tags.tags), (std::vector<std::string>{"b", "a"}));
  const auto no_tags = ToolResponse::from_json(Json{{"id", "t"}, {"name", "n"}, {"tags", Json::array()}});
  EXPECT_TRUE(std::get<std::vector<std::string>>(*no_tags.tags).empty());
  EXPECT_EQ(failures_of([] {
              ToolResponse::from_json(Json{{"name", "n"}, {"tags", {"a", 1}}, {"version", 2}});
            }),
            (std::vector<std::string>{"id: Field required", "version: Input should be a valid string",
                                      "tags: Input should be a valid string or a list of strings"}));
  EXPECT_EQ(failures_of([] { ToolResponse::from_json(Json{{"id", "t"}, {"name", "n"}, {"tags", 5}}); }).size(), 1u);
}

TEST(MCPResponse, FieldsAndMappings) {
  const auto bare = MCPResponse::from_json(Json{{"id", "m"}, {"name", "srv"}});
  EXPECT_FALSE(bare.account_id || bare.description || bare.config || bare.transport || bare.authentication ||
               bare.metadata);
  const Json nested{{"url", "https://x"}, {"args", {1, {{"k", nullptr}}}}};
  const auto full = MCPResponse::from_json(
      Json{{"id", "m"}, {"name", "srv"}, {"config", nested}, {"authentication", Json::object()}, {"transport", "sse"}});
  EXPECT_EQ(*full.config, nested);
  EXPECT_EQ(*full.authentication, Json::object());
  EXPECT_EQ(*full.transport, "sse");
  EXPECT_EQ(failures_of([] {
              MCPResponse::from_json(Json{{"id", "m"}, {"name", nullptr}, {"config", "x"}, {"metadata", {1}}});
            }),
            (std::vector<std::string>{"name: Input should be a valid string", "config: Input should be a valid dictionary",
                                      "metadata: Input should be a valid dictionary"}));
}

TEST(LanguageModelResponse, FieldsAndFailures) {
  const auto m = LanguageModelResponse::from_json(Json{{"name", "gpt"}, {"provider", "openai"}, {"x", 1}});
  EXPECT_FALSE(m.description || m.capabilities || m.max_tokens);
  EXPECT_FALSE(m.supports_streaming);
  EXPECT_EQ(m.model_fields_set, (FieldsSet{"name", "provider"}));
  const auto n = LanguageModelResponse::from_json(Json{{"name", "gpt"},
                                                        {"provider", "openai"},
                                                        {"description", nullptr},
                                                        {"max_tokens", nullptr},
                                                        {"capabilities", Json::array()},
                                                        {"supports_streaming", "yes"}});
  EXPECT_TRUE(n.capabilities->empty());
  EXPECT_TRUE(n.supports_streaming);
  EXPECT_EQ(failures_of([] {
              LanguageModelResponse::from_json(Json{{"provider", 1},
                                                    {"capabilities", {"chat", 2}},
                                                    {"max_tokens", "many"},
                                                    {"supports_streaming", nullptr}});
            }),
            (std::vector<std::string>{"name: Field required", "provider: Input should be a valid string",
                                      "capabilities.1: Input should be a valid string",
                                      "max_tokens: Input should be a valid integer, unable to parse string as an integer",
                                      "supports_streaming: Input should be a valid boolean"}));
}

TEST(TTYRenderer, MessagesByEventType) {
  const struct {
    const char* message;
    const char* event_type;
    const char* written;
  } cases[] = {
      {"hello", "message", "hello\n"},
      {"boom", "error", "ERROR: boom\n"},
      {"finished", "done", "\n\u2705 finished\n"},
      {"", "done", "\n\u2705 \n"},
      {"x", "ERROR", "x\n"},
      {"x", "Done", "x\n"},
      {"two\nlines", "other", "two\nlines\n"},
  };
  for (const auto& c : cases) {
    auto out = std::make_shared<console::StringIO>();
    TTYRenderer(true, out).render_message(c.message, c.event_type);
    EXPECT_EQ(out->out_text(), c.written) << c.event_type;
    EXPECT_EQ(out->err_text(), "");
    auto plain = std::make_shared<console::StringIO>();
    const TTYRenderer no_color(false, plain);
    EXPECT_FALSE(no_color.use_color);
    no_color.render_message(c.message, c.event_type);
    EXPECT_EQ(plain->out_text(), out->out_text());
  }
  auto out = std::make_shared<console::StringIO>();
  TTYRenderer(true, out).render_message(Json(42));
  TTYRenderer(true, out).render_message("default");
  EXPECT_EQ(out->out_text(), "42\ndefault\n");
  // Without IOStreams of its own, each message goes to the process's at the time.
  const TTYRenderer later;
  auto scoped = std::make_shared<console::StringIO>();
  {
    console::ScopedIO replaced(scoped);
    later.render_message("first");
  }
  EXPECT_EQ(scoped->out_text(), "first\n");
}

TEST(TTYRenderer, WritesToStandardOutputAndFlushes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::cout.flush();
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  TTYRenderer().render_message("piped", "done");
  // Flushed: the bytes are in the pipe before stdout is restored.
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char buf[64] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "\n\u2705 piped\n");
}

TEST(TTYRenderer, FailedWritesReachTheCaller) {
  auto broken = std::make_shared<console::StringIO>();
  broken->out().setstate(std::ios::badbit);
  EXPECT_THROW(TTYRenderer(true, broken).render_message("x"), base::OSError);
}

}  // namespace
