// The agent client against the loopback platform: every operation's
// requests as the server sees them, and its failures.
#include "rovid_uve/client/agents.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/client/detail/agents_internal.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/tools/tool.hpp"
#include "support/loopback_server.hpp"
#include "support/outcome.hpp"
#include "support/temp_dir.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::RecordedRequest;
using zid_test::Reply;

Json envelope(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }

Json stored(const std::string& id, const std::string& name, Json extra = Json::object()) {
  Json agent{{"id", id}, {"name", name}, {"instruction", "Be brief."}};
  agent.update(extra);
  return agent;
}

const std::string kLmUuid = "11111111-2222-3333-4444-555555555555";
const std::string kAgentUuid = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

class AgentClientTest : public ::testing::Test {
 protected:
  std::vector<RecordedRequest> writes() const {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests()) {
      if (r.method != "GET") out.push_back(r);
    }
    return out;
  }
  static std::string error_of(const std::function<void()>& fn) { return zid_test::typed_error_of(fn); }

  zid_test::LoopbackServer server_;
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  AgentClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false,
                       .timing = zid_test::fake_timing(clock_)}};
};

TEST_F(AgentClientTest, ListingSendsTheQueryAndKeepsThePaging) {
  server_.on("GET", "/agents/", Reply::json({{"success", true},
                                             {"data", Json::array({stored("1", "alpha"), stored("2", "Beta-helper")})},
                                             {"total", 2}, {"page", 1}, {"has_next", false}, {"message", "ok"}}));
  const AgentListResult page = client_.list_agents();
  EXPECT_EQ(server_.last_request().target, "/agents/");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[-1].name, "Beta-helper");
  EXPECT_EQ(page[0].client(), &client_);
  EXPECT_EQ(page.total, 2);
  EXPECT_EQ(page.has_next, false);
  EXPECT_EQ(page.message, "ok");
  EXPECT_FALSE(page.limit);

  client_.list_agents({.name = "x y", .limit = 5, .include_deleted = false});
  EXPECT_EQ(server_.last_request().target, "/agents/?name=x+y&limit=5&include_deleted=false");

  const std::size_t sent = server_.request_count();
  EXPECT_EQ(error_of([&] { client_.list_agents(AgentListParams{.name = "a"}, {.name = "a"}); }),
            "ValueError: Provide either `query` or individual filter arguments, not both.");
  EXPECT_EQ(error_of([&] { client_.list_agents({.page = 0}); }), "ValueError: page must be >= 1");
  EXPECT_EQ(server_.request_count(), sent);

  // A bare list, and an object without data.
  server_.on("GET", "/agents/", Reply::json(Json::array({stored("3", "gamma")})));
  EXPECT_EQ(client_.list_agents().size(), 1u);
  server_.on("GET", "/agents/", Reply::json({{"success", true}, {"data", nullptr}, {"total", 9}}));
  const AgentListResult empty = client_.list_agents();
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.total, 9);
}

TEST_F(AgentClientTest, FindAgentsFiltersTheFirstPageByName) {
  server_.on("GET", "/agents/", Reply::json(envelope(Json::array(
                                    {stored("1", "my-helper-bot"), stored("2", "h-e-l-p-e-r"), stored("3", "HELPER")}))));
  std::vector<std::string> names;
  for (const Agent& agent : client_.find_agents("HELPER")) names.push_back(agent.name);
  EXPECT_EQ(names, (std::vector<std::string>{"my-helper-bot", "HELPER"}));
  EXPECT_EQ(server_.last_request().target, "/agents/?name=HELPER");
  EXPECT_EQ(client_.find_agents().size(), 3u);
  EXPECT_EQ(server_.last_request().target, "/agents/");
}

TEST_F(AgentClientTest, LookupByIdAndItsNotFoundForms) {
  server_.on("GET", "/agents/a1", Reply::json(envelope(stored("a1", "alpha"))));
  EXPECT_EQ(client_.get_agent_by_id("a1").name, "alpha");
  server_.on("GET", "/agents/bad", Reply::json({{"error", "Unprocessable"}}, 422).with_header("x-request-id", "req-9"));
  try {
    client_.get_agent_by_id("bad");
    FAIL();
  } catch (const NotFoundError& e) {
    EXPECT_STREQ(e.what(), "Agent 'bad' not found");
    EXPECT_EQ(e.status_code(), 404);
    EXPECT_EQ(e.request_id(), "req-9");
    EXPECT_EQ(e.error_type(), "Unprocessable");
    EXPECT_TRUE(e.cause());
  }
  server_.on("GET", "/agents/v400", Reply::json({{"detail", "bad"}}, 400));
  EXPECT_EQ(error_of([&] { client_.get_agent_by_id("v400"); }).substr(0, 16), "ValidationError:");
  server_.on("GET", "/agents/t", Reply::text("  gone  "));
  EXPECT_EQ(error_of([&] { client_.get_agent_by_id("t"); }), "NotFoundError: gone");
  server_.on("GET", "/agents/blank", Reply::text("   "));
  EXPECT_EQ(error_of([&] { client_.get_agent_by_id("blank"); }), "NotFoundError: Agent 'blank' not found");
  server_.on("GET", "/agents/list", Reply::json(Json::array()));
  EXPECT_EQ(error_of([&] { client_.get_agent_by_id("list"); }),
            "NotFoundError: Agent 'list' not found (unexpected response type)");
  server_.on("GET", "/agents/none", Reply::status_only(204));
  EXPECT_EQ(error_of([&] { client_.get_agent_by_id("none"); }),
            "NotFoundError: Agent 'none' not found (unexpected response type)");
}

TEST_F(AgentClientTest, IdsStayOneEncodedPathSegment) {
  server_.on("GET", "/agents/*", Reply::json(envelope(stored("x", "x"))));
  server_.on("DELETE", "/agents/*", Reply::status_only(204));
  for (const auto& [id, target] : {std::pair{"a/b?c#d", "/agents/a%2Fb%3Fc%23d"}, {"..", "/agents/%2E%2E"},
                                   {"../tools/x", "/agents/..%2Ftools%2Fx"}}) {
    client_.get_agent_by_id(id);
    EXPECT_EQ(server_.last_request().target, target);
    client_.delete_agent(id);
    EXPECT_EQ(server_.last_request().method, "DELETE");
    EXPECT_EQ(server_.last_request().target, target);
  }
}

TEST_F(AgentClientTest, CreatePostsTheBodyThenReadsTheAgentBack) {
  server_.on("GET", "/language-models/", Reply::json(envelope(Json::array(
                                             {Json{{"id", "lm-acct"}, {"provider", "anthropic"},
                                                   {"name", "claude-sonnet-4-0"}, {"account_id", "acc"}},
                                              Json{{"id", "lm-seeded"}, {"provider", "anthropic"},
                                                   {"name", "claude-sonnet-4-0"}}}))));
  server_.on("POST", "/agents/", Reply::json(envelope(Json{{"id", "new-1"}}), 201));
  server_.on("GET", "/agents/new-1", Reply::json(envelope(stored("new-1", "helper"))));
  const Agent agent = client_.create_agent({.name = "  helper ",
                                            .instruction = " Be brief. ",
                                            .model = "anthropic/claude-sonnet-4-0",
                                            .tools = "tool-id",
                                            .timeout = 300,
                                            .extra = {{"description", "d"}, {"type", "custom"}, {"ignored", ArgValue()}}});
  EXPECT_EQ(agent.id, "new-1");
  EXPECT_EQ(agent.client(), &client_);
  const auto posts = writes();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body,
            R"({"name": "helper", "instruction": "Be brief.", "type": "custom", "framework": "langchain", )"
            R"("version": "1.0", "language_model_id": "lm-seeded", "description": "d", "metadata": {"type": "custom"}, )"
            R"("tools": ["tool-id"], "agent_config": {"timeout_seconds": 300}})");
}

TEST_F(AgentClientTest, CreateChecksBeforeWriting) {
  server_.on("GET", "/language-models/", Reply::json(envelope(Json::array())));
  const std::pair<CreateAgentArgs, std::string> cases[] = {
      {{.instruction = "x"}, "ValueError: Agent name cannot be empty or whitespace"},
      {{.name = "a", .instruction = "  "}, "ValueError: Agent instruction cannot be empty or whitespace"},
      {{.name = "a", .instruction = "x", .model = "openai/gpt-4o"},
       "ValueError: Seeded language model 'openai/gpt-4o' not found. Use a language model UUID in `model=` for "
       "exact tenant-owned bindings."},
      {{.name = "a", .instruction = "x", .model = kLmUuid, .extra = {{"language_model_id", "x"}}},
       "ValueError: Provide exactly one exact language model selector."},
      {{.name = "a", .instruction = "x", .model = "openai/"},
       "ValueError: Invalid model format: 'openai/'. Expected 'provider/model' format (e.g., 'openai/gpt-4o-mini'). "
       "Use constants: from rovid_uve.models import OpenAI; Agent(model=OpenAI.GPT_4O_MINI)."},
      {{.name = "a", .instruction = "x", .timeout = -1}, "ValueError: agent_config.timeout_seconds must be a positive integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { client_.create_agent(c.first); }), c.second);
  EXPECT_TRUE(writes().empty());
}

TEST_F(AgentClientTest, CreateWithAUuidModelAndTheDefaultModel) {
  server_.on("GET", "/language-models/", Reply::json(envelope(Json::array())));
  server_.on("POST", "/agents/", Reply::json(envelope(Json{{"id", "n"}})));
  server_.on("GET", "/agents/n", Reply::json(envelope(stored("n", "a"))));
  client_.create_agent({.name = "a", .instruction = "x", .model = kLmUuid});
  EXPECT_NE(writes().back().body.find("\"language_model_id\": \"" + kLmUuid + "\""), std::string::npos);
  // No model: the default, unresolved, goes by provider and name.
  client_.create_agent({.name = "a", .instruction = "x"});
  EXPECT_NE(writes().back().body.find(R"("model_name": "gpt-5-nano", "provider": "openai")"), std::string::npos);
}

TEST_F(AgentClientTest, UpdateRepeatsTheStoredAgent) {
  server_.on("GET", "/agents/a1", Reply::json(envelope(stored(
                                      "a1", "alpha",
                                      {{"type", "config"}, {"language_model_id", "lm-1"},
                                       {"tools", Json::array({Json{{"id", "t1"}, {"name", "search"}}})},
                                       {"agent_config", Json{{"temperature", 1}, {"timeout_seconds", 60}}}}))));
  server_.on("PUT", "/agents/a1", Reply::json(envelope(stored("a1", "alpha", {{"description", "new"}}))));
  const Agent updated = client_.update_agent("a1", {.timeout = 300, .extra = {{"description", "new"}}});
  EXPECT_EQ(updated.description, "new");
  EXPECT_EQ(writes().back().body,
            R"({"name": "alpha", "instruction": "Be brief.", "type": "config", "framework": "langchain", )"
            R"("version": "1.0", "language_model_id": "lm-1", "description": "new", "tools": ["t1"], "agents": [], )"
            R"("mcps": [], "agent_config": {"timeout_seconds": 300}})");
  // An unknown id fails before anything is written.
  server_.on("GET", "/agents/nope", Reply::json({{"detail", "Not Found"}}, 404));
  const std::size_t puts = writes().size();
  EXPECT_EQ(error_of([&] { client_.update_agent("nope", {.name = "x"}); }).substr(0, 14), "NotFoundError:");
  EXPECT_EQ(writes().size(), puts);
}

TEST_F(AgentClientTest, PatchSendsOnlyWhatWasGiven) {
  server_.on("PATCH", "/agents/a1", Reply::json(envelope(stored("a1", "alpha"))));
  const Agent patched = client_.patch_agent("a1", {.tools = RefList{}, .extra = {{"description", ArgValue()}}});
  EXPECT_EQ(writes().back().body, R"({"description": null, "tools": []})");
  ASSERT_TRUE(patched._last_agent_response);
  EXPECT_EQ(patched._last_agent_response->id, "a1");
  client_.patch_agent("a1", {.tools = ArgValue(), .extra = {{"type", "custom"}, {"agent_type", "config"}}});
  EXPECT_EQ(writes().back().body, R"({"type": "custom", "tools": null})");
  client_.patch_agent("a1", {.extra = {{"extras", Json{{"k", 1}}}, {"_tool_refs", Json::array()}}});
  EXPECT_EQ(writes().back().body, R"({"extras": {"k": 1}})");
  const std::size_t sent = writes().size();
  EXPECT_EQ(error_of([&] { client_.patch_agent("a1"); }), "ValueError: At least one field must be provided for patch.");
  EXPECT_EQ(error_of([&] { client_.patch_agent("a1", {.model = ArgValue()}); }),
            "ValueError: At least one field must be provided for patch.");
  EXPECT_EQ(error_of([&] { client_.patch_agent("a1", {.timeout = ArgValue(), .tools = RefList{}}); }),
            "ValueError: PATCH does not support timeout=None. Use update(...) for deletion-style timeout changes.");
  EXPECT_EQ(error_of([&] { client_.patch_agent("a1", {.extra = {{"file", "x.json"}}}); }),
            "ValueError: patch_agent() does not support file-based patching. Use update_agent(file=...) instead.");
  EXPECT_EQ(writes().size(), sent);
}

TEST_F(AgentClientTest, UpsertCreatesOrUpdates) {
  server_.on("GET", "/agents/", Reply::json(envelope(Json::array())));
  server_.on("POST", "/agents/", Reply::json(envelope(Json{{"id", "n1"}})));
  server_.on("GET", "/agents/n1", Reply::json(envelope(stored("n1", "fresh"))));
  client_.upsert_agent("fresh", {{"instruction", "Be brief."}});
  EXPECT_EQ(writes().back().method, "POST");
  EXPECT_EQ(Json::parse(writes().back().body)["name"], "fresh");

  server_.on("GET", "/agents/", Reply::json(envelope(Json::array({stored("e1", "existing-agent")}))));
  server_.on("GET", "/agents/e1", Reply::json(envelope(stored("e1", "existing-agent"))));
  server_.on("PUT", "/agents/e1", Reply::json(envelope(stored("e1", "existing"))));
  client_.upsert_agent("existing", {{"description", "d"}});
  EXPECT_EQ(writes().back().method, "PUT");
  EXPECT_EQ(Json::parse(writes().back().body)["name"], "existing");

  server_.on("GET", "/agents/", Reply::json(envelope(Json::array({stored("e1", "dup"), stored("e2", "dup-2")}))));
  const std::size_t sent = writes().size();
  EXPECT_EQ(error_of([&] { client_.upsert_agent("dup"); }), "ValueError: Multiple agents found with name 'dup'");
  EXPECT_EQ(error_of([&] { client_.upsert_agent(Json(5)); }), "ValueError: Invalid identifier type: <class 'int'>");
  EXPECT_EQ(writes().size(), sent);

  // A UUID updates by id without a lookup by name.
  server_.on("GET", "/agents/" + kAgentUuid, Reply::json(envelope(stored(kAgentUuid, "u"))));
  server_.on("PUT", "/agents/" + kAgentUuid, Reply::json(envelope(stored(kAgentUuid, "u"))));
  server_.clear_requests();
  client_.upsert_agent(kAgentUuid, {{"description", "d"}});
  for (const auto& r : server_.requests()) EXPECT_NE(r.target, "/agents/?name=" + kAgentUuid);
  EXPECT_EQ(writes().back().method, "PUT");
}

class AgentFileTest : public AgentClientTest {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  zid_test::TempDir dir_{"zid-agent-file"};
};

TEST_F(AgentFileTest, ExportedSubAgentsAreFoundByNameInThisWorkspace) {
  const auto file = write("agent.json", R"({"id": "old", "name": "from-file", "instruction": "Help.",
      "model": "openai/gpt-4o", "agents": [{"id": ")" + kAgentUuid + R"(", "name": "researcher"}], "timeout": "120"})");
  server_.on("GET", "/agents/" + kAgentUuid, Reply::json({{"detail", "Not Found"}}, 404));
  server_.on("GET", "/agents/", Reply::json(envelope(Json::array({stored("local-7", "researcher")}))));
  server_.on("POST", "/agents/", Reply::json(envelope(Json{{"id", "n"}})));
  server_.on("GET", "/agents/n", Reply::json(envelope(stored("n", "from-file"))));
  client_.create_agent({.file = file});
  const Json body = Json::parse(writes().back().body);
  EXPECT_EQ(body["agents"], Json::array({"local-7"}));
  EXPECT_FALSE(body.contains("_agent_refs"));
  EXPECT_EQ(body["model_name"], "gpt-5-nano");  // the file's model is not an explicit argument

  // An unknown name fails and writes nothing.
  server_.on("GET", "/agents/", Reply::json(envelope(Json::array())));
  const std::size_t sent = writes().size();
  EXPECT_EQ(error_of([&] { client_.create_agent({.file = file}); }),
            "ValueError: Agent 'researcher' not found in current workspace.");
  EXPECT_EQ(writes().size(), sent);
}

TEST_F(AgentFileTest, ExportedToolsAndMcpsAreFoundByNameAndHandlesGiveTheirIds) {
  const std::string old_tool = "99999999-0000-0000-0000-000000000001";
  const auto file = write("agent.yaml", "name: a\ninstruction: b\ntools:\n  - id: " + old_tool +
                                            "\n    name: Search\n  - " + old_tool + "\nmcps:\n  - id: " + old_tool + "\n    name: docs\n");
  server_.on("GET", "/tools/" + old_tool, Reply::json({{"detail", "Not Found"}}, 404));
  server_.on("GET", "/mcps/" + old_tool, Reply::json({{"detail", "Not Found"}}, 404));
  server_.on("GET", "/tools/", Reply::json(envelope(Json::array({Json{{"id", "t-local"}, {"name", "search"}},
                                                                  Json{{"id", "t-other"}, {"name", "web-search"}}}))));
  server_.on("GET", "/mcps/", Reply::json(envelope(Json::array({Json{{"id", "m-local"}, {"name", "docs"}}}))));
  server_.on("GET", "/tools/t-handle", Reply::json(envelope(Json{{"id", "t-handle"}, {"name", "calculator"}})));
  server_.on("POST", "/agents/", Reply::json(envelope(Json{{"id", "n"}})));
  server_.on("GET", "/agents/n", Reply::json(envelope(stored("n", "a"))));
  auto tool = std::make_shared<Tool>("calculator");
  tool->id = "t-handle";
  client_.create_agent({.tools = RefList{RefItem(tool)}, .file = file});
  const Json body = Json::parse(writes().back().body);
  // The handle's id first, then the file's two entries: the first found by
  // its own name, the second (id only) by the file's next fallback name.
  EXPECT_EQ(body["tools"], Json::array({"t-handle", "t-local", old_tool}));
  EXPECT_EQ(body["mcps"], Json::array({"m-local"}));
}

TEST_F(AgentFileTest, ALookupFailureOtherThanNotFoundStopsTheWrite) {
  const auto file = write("agent.yaml", "name: a\ninstruction: b\nagents:\n  - id: " + kAgentUuid + "\n    name: r\n");
  server_.on("GET", "/agents/" + kAgentUuid, Reply::json({{"detail", "boom"}}, 500));
  EXPECT_EQ(error_of([&] { client_.create_agent({.file = file}); }).substr(0, 12), "ServerError:");
  server_.on("GET", "/agents/" + kAgentUuid, Reply::json({{"detail", "Not Found"}}, 404));
  server_.on("GET", "/agents/", Reply::json({{"detail", "down"}}, 503));
  EXPECT_EQ(error_of([&] { client_.create_agent({.file = file}); }).substr(0, 12), "ServerError:");
  EXPECT_TRUE(writes().empty());
}

TEST_F(AgentFileTest, UpdateFromAFileTakesItsTimeOut) {
  const auto file = write("agent.json", R"({"name": "a", "instruction": "b", "timeout": " 120 "})");
  server_.on("GET", "/agents/a1", Reply::json(envelope(stored("a1", "a"))));
  server_.on("PUT", "/agents/a1", Reply::json(envelope(stored("a1", "a"))));
  client_.update_agent_from_file("a1", file);
  const Json body = Json::parse(writes().back().body);
  EXPECT_EQ(body["agent_config"], (Json{{"timeout_seconds", 120}}));
  EXPECT_FALSE(body.contains("timeout"));
  {
    base::env::ScopedVar home("HOME", dir_.path().string());
    client_.update_agent("a1", {.file = std::filesystem::path("~/agent.json")});
    EXPECT_EQ(Json::parse(writes().back().body)["agent_config"], (Json{{"timeout_seconds", 120}}));
  }
  EXPECT_EQ(error_of([&] { client_.update_agent("a1", {.file = dir_.path() / "missing.json"}); }),
            "FileNotFoundError: Agent configuration file not found: " + (dir_.path() / "missing.json").string());
}

TEST(AgentModels, SeededMatchingRules) {
  base::warnings::Capture warnings;
  const std::vector<Json> rows = {Json("junk"),
                                  Json{{"id", "by-name"}, {"provider", ""}, {"name", "openai/gpt-4o"}},
                                  Json{{"id", "joined"}, {"provider", "openai"}, {"name", "gpt-4o"}},
                                  Json{{"id", "compat"}, {"provider", "openai-compatible"}, {"name", "Qwen/Qwen3-32B"}},
                                  Json{{"id", "owned"}, {"provider", "x"}, {"name", "y"}, {"account_id", ""}}};
  const auto seeded = detail::seeded_language_models(rows);
  EXPECT_EQ(seeded.size(), 3u);
  EXPECT_EQ(detail::find_exact_model_match("openai/gpt-4o", seeded), "by-name");
  EXPECT_FALSE(detail::find_exact_model_match("x/y", seeded));
  EXPECT_EQ(detail::try_resolve_with_driver_mapping("deepinfra/Qwen/Qwen3-32B", seeded), "compat");
  EXPECT_FALSE(detail::try_resolve_with_driver_mapping("openai/Qwen/Qwen3-32B", seeded));
  EXPECT_EQ(detail::merge_remote_model_hyperparameters(Json{{"temperature", 1}, {"lm_hyperparameters", Json{{"top_p", 0.5}}}},
                                                       Json{{"max_tokens", 100}}),
            (Json{{"temperature", 1}, {"lm_hyperparameters", Json{{"max_tokens", 100}}}}));
  EXPECT_EQ(detail::merge_remote_model_hyperparameters(nullptr, nullptr), nullptr);
}

TEST(AgentReferences, EntriesAndFallbackPairing) {
  const auto pair_of = [](const RefItem& entry, detail::FallbackCursor* cursor) {
    const auto [id, name] = detail::normalise_reference_entry(entry, cursor);
    return base::dumps(Json::array({id, name}));
  };
  detail::FallbackCursor cursor(RefList{RefItem(Json{{"name", "first"}}), RefItem(Json{{"name", "second"}})});
  EXPECT_EQ(pair_of(RefItem("by-name"), &cursor), R"([null, "by-name"])");
  EXPECT_EQ(pair_of(RefItem(kAgentUuid), &cursor), "[\"" + kAgentUuid + "\", \"first\"]");
  EXPECT_EQ(pair_of(RefItem(Json{{"id", 5}}), &cursor), R"([5, "second"])");
  EXPECT_EQ(pair_of(RefItem(Json{{"id", 6}}), &cursor), R"([6, null])");
  EXPECT_EQ(detail::coerce_reference_value(RefItem(Json{{"id", 7}, {"name", "n"}})), "7");
  EXPECT_EQ(detail::coerce_reference_value(RefItem(Json{{"name", "n"}})), "n");
  EXPECT_EQ(detail::coerce_reference_value(RefItem("plain")), "plain");
}

}  // namespace
