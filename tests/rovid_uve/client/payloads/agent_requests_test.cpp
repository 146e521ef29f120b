// Agent request records: the listing query, the create, full-update and
// patch bodies, byte for byte as they are sent.
#include "rovid_uve/client/payloads/agent.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/client/payloads/agent/detail/requests_internal.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/fake_objects.hpp"
#include "support/outcome.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::error_of;

std::string body_text(const Json& body) { return base::dumps(body); }

const std::string kSkillUrl = "https://github.com/acme/skills/tree/main/pdf";

// ---- Listing ----

TEST(AgentListParams, EveryKeyInTheQueryOrder) {
  const AgentListParams params{.agent_type = "config",
                               .framework = "langchain",
                               .name = "",
                               .version = "1.0",
                               .limit = 100,
                               .page = 1,
                               .include_deleted = false,
                               .created_at_start = "2024-01-01",
                               .created_at_end = "2024-02-01",
                               .updated_at_start = "2024-03-01",
                               .updated_at_end = "2024-04-01",
                               .sync_langflow_agents = true,
                               .metadata = {{{"team", "core"}, {"skip", std::nullopt}, {"tier", "1"}}}};
  EXPECT_EQ(body_text(params.to_query_params()),
            R"({"agent_type": "config", "framework": "langchain", "name": "", "version": "1.0", "limit": 100, )"
            R"("page": 1, "include_deleted": "false", "sync_langflow_agents": "true", "created_at_start": )"
            R"("2024-01-01", "created_at_end": "2024-02-01", "updated_at_start": "2024-03-01", "updated_at_end": )"
            R"("2024-04-01", "metadata.team": "core", "metadata.tier": "1"})");
  EXPECT_EQ(AgentListParams{}.to_query_params(), Json::object());
  EXPECT_EQ(AgentListParams{.metadata = {{}}}.to_query_params(), Json::object());
  EXPECT_EQ(AgentListParams{.limit = 5}, AgentListParams{.limit = 5});
  const AgentListParams named{.name = "x", .limit = 5};
  EXPECT_EQ(named.repr(),
            "AgentListParams(agent_type=None, framework=None, name='x', version=None, limit=5, page=None, "
            "include_deleted=None, created_at_start=None, created_at_end=None, updated_at_start=None, "
            "updated_at_end=None, sync_langflow_agents=None, metadata=None)");
}

TEST(AgentListParams, PagingChecks) {
  const std::string limit = "limit must be between 1 and 100 inclusive", page = "page must be >= 1";
  const std::pair<AgentListParams, std::string> cases[] = {
      {{.limit = 1}, "<no error>"}, {{.limit = 100}, "<no error>"}, {{.limit = 0}, limit},
      {{.limit = 101}, limit},      {{.page = 1}, "<no error>"},    {{.page = 0}, page},
      {{.page = -3}, page},         {{.limit = 0, .page = 0}, limit}};
  for (const auto& [params, expected] : cases) {
    EXPECT_EQ(error_of([&p = params] { p.to_query_params(); }), expected) << params.repr();
  }
}

TEST(AgentListResult, BehavesAsAReadOnlySequence) {
  AgentListResultOf<std::string> page;
  page.items = {"a", "b", "c"};
  page.total = 3;
  page.has_next = false;
  EXPECT_EQ(page.size(), 3u);
  EXPECT_EQ(page[-1], "c");
  EXPECT_EQ(page[0], "a");
  EXPECT_THROW(page[3], base::IndexError);
  EXPECT_THROW(page[-4], base::IndexError);
  std::string joined;
  for (const auto& item : page) joined += item;
  EXPECT_EQ(joined, "abc");
  const AgentListResultOf<std::string> empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_FALSE(empty.total || empty.page || empty.limit || empty.has_next || empty.has_prev || empty.message);
}

// ---- Language model ----

TEST(LanguageModelFields, Precedence) {
  const std::pair<LanguageModelInputs, std::string> cases[] = {
      {{}, R"({"model_name": "gpt-5-nano", "provider": "openai"})"},
      {{.model = "anthropic/claude-sonnet-4-0"}, R"({"model_name": "claude-sonnet-4-0", "provider": "anthropic"})"},
      {{.provider = "azure-openai", .model_name = "gpt-4o"}, R"({"model_name": "gpt-4o", "provider": "azure-openai"})"},
      {{.model = "openai/gpt-4o", .provider = "azure-openai"}, R"({"model_name": "gpt-4o", "provider": "openai"})"},
      {{.model = "anthropic/claude-sonnet-4-0", .model_name = "gpt-4o"},
       R"({"model_name": "gpt-4o", "provider": "openai"})"},
      {{.model = "gpt-4o"}, R"({"model_name": "gpt-4o", "provider": "openai"})"},
      {{.model = "deepinfra/Qwen/Qwen3-32B"}, R"({"model_name": "Qwen/Qwen3-32B", "provider": "deepinfra"})"},
      {{.model = "x/y", .language_model_id = "lm-1", .provider = "p"}, R"({"language_model_id": "lm-1"})"},
      {{.model = "gpt-4o", .language_model_id = ""}, R"({"model_name": "gpt-4o", "provider": "openai"})"},
      {{.model = "openai/"}, R"({"model_name": "", "provider": "openai"})"},
      {{.model = "/gpt-4o"}, R"({"model_name": "gpt-4o"})"},
      {{.model = "gpt-4o", .provider = ""}, R"({"model_name": "gpt-4o"})"},
      {{.default_model = std::nullopt}, R"({"provider": "openai"})"},
  };
  for (const auto& [inputs, expected] : cases) EXPECT_EQ(body_text(resolve_language_model_fields(inputs)), expected);
}

TEST(LanguageModelFields, StoredAgent) {
  auto with_id = zid_test::make("Agent");
  with_id->attr("language_model_id", "lm-9").attr("agent_config", Json{{"lm_provider", "x"}});
  EXPECT_EQ(body_text(agent_requests::existing_language_model_fields(with_id.get())), R"({"language_model_id": "lm-9"})");
  auto legacy = zid_test::make("Agent");
  legacy->attr("agent_config", Json{{"lm_name", "claude-sonnet-4-0"}, {"lm_provider", "anthropic"}});
  EXPECT_EQ(body_text(agent_requests::existing_language_model_fields(legacy.get())),
            R"({"provider": "anthropic", "model_name": "claude-sonnet-4-0"})");
  auto only_name = zid_test::make("Agent");
  only_name->attr("agent_config", Json{{"lm_name", "m"}});
  EXPECT_EQ(body_text(agent_requests::existing_language_model_fields(only_name.get())), R"({"model_name": "m"})");
  EXPECT_EQ(body_text(agent_requests::existing_language_model_fields(zid_test::make("Agent").get())),
            R"({"provider": "openai", "model_name": "openai/gpt-5-nano"})");
}

// ---- Skills ----

TEST(Skills, EntryFormsAndDeduplication) {
  auto skill_object = zid_test::make("Skill");
  skill_object->attr("source", "  " + kSkillUrl + "/  ");
  const SkillsInput input = {
      RefItem("  github.com/acme/skills/tree/main/pdf "),
      RefItem(Json{{"url", " " + kSkillUrl + " "}, {"name", "ignored"}}),
      RefItem(kSkillUrl),  // seen already
      RefItem(skill_object),
      RefItem(Json{{"type", "uploaded"},
                   {"name", " docs "},
                   {"description", "dropped"},
                   {"_local_root", "/home/me/docs"},
                   {"files", Json::array({Json{{"content_text", ""},
                                               {"relative_path", "./a\\b/../SKILL.md"},
                                               {"extra", 1},
                                               {"sha256", "00"}}})}}),
      RefItem(Json{{"type", "uploaded"},
                   {"name", "docs"},
                   {"_local_root", "/home/me/docs"},
                   {"files", Json::array({Json{{"relative_path", "other.md"}, {"content_text", "x"}}})}}),
  };
  EXPECT_EQ(body_text(*agent_requests::normalize_skills(input)),
            R"([{"url": "github.com/acme/skills/tree/main/pdf"}, {"url": "https://github.com/acme/skills/tree/main/pdf"}, )"
            R"({"url": "https://github.com/acme/skills/tree/main/pdf/"}, {"type": "uploaded", "name": "docs", "files": )"
            R"([{"content_text": "", "relative_path": "a/SKILL.md", "sha256": "00"}]}])");
  EXPECT_FALSE(agent_requests::normalize_skills(std::nullopt));
  EXPECT_EQ(agent_requests::normalize_skills(SkillsInput{}), Json::array());
  EXPECT_EQ(agent_requests::flatten_skills_input(Json("x"))->size(), 1u);
  EXPECT_EQ(agent_requests::flatten_skills_input(Json{{"url", "x"}})->size(), 1u);
  EXPECT_EQ(agent_requests::flatten_skills_input(Json::array({"a", "b"}))->size(), 2u);
}

TEST(Skills, RemoteUrlRule) {
  const std::string bad =
      "skills URL must be a supported GitHub tree URL such as https://github.com/<owner>/<repo>/tree/<ref>/<skill-path>.";
  const std::pair<std::string, std::string> cases[] = {
      {kSkillUrl, "<no error>"},
      {"HTTPS://github.com/acme/skills/tree/main/pdf", "<no error>"},
      {"https://www.github.com/acme/skills/tree/main/a/b?x=1#y", "<no error>"},
      {"https://github.com//acme//skills/tree/main/pdf//", "<no error>"},
      {"http://github.com/acme/skills/tree/main/pdf", bad},
      {"https://github.com:443/acme/skills/tree/main/pdf", bad},
      {"https://me@github.com/acme/skills/tree/main/pdf", bad},
      {"https://GitHub.com/acme/skills/tree/main/pdf", bad},
      {"https://github.com/acme/skills/tree/main", bad},
      {"https://github.com/acme/skills/blob/main/pdf/SKILL.md", bad},
      {"https://gitlab.com/acme/skills/tree/main/pdf", bad},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(error_of([&u = url] { agent_requests::validate_remote_skill_url(u); }), expected) << url;
  }
}

TEST(Skills, Rejections) {
  const auto uploaded = [](Json files, Json name = "s") {
    return RefItem(Json{{"type", "uploaded"}, {"name", std::move(name)}, {"files", std::move(files)}});
  };
  const auto file = [](Json path, Json text = "t") { return Json{{"relative_path", std::move(path)}, {"content_text", std::move(text)}}; };
  auto local_only = zid_test::make("Skill");
  local_only->attr("local_root", "/tmp/x");
  const std::pair<SkillsInput, std::string> cases[] = {
      {{RefItem("  ")}, "skills URL cannot be empty."},
      {{RefItem(Json{{"source", kSkillUrl}})}, "skills mapping entries must include a non-empty 'url' string."},
      {{RefItem(local_only)},
       "Local path-only skills are not deployable remotely. Use GitHub URL entries, Skill.from_github(...), or "
       "uploaded skill dicts."},
      {{RefItem(zid_test::make("Skill"))},
       "skills entries must be URL strings, {'url': ...} objects, uploaded skill dicts, or Skill objects with "
       "source URL."},
      {{RefItem(Json(5))},
       "skills entries must be URL strings, {'url': ...} objects, uploaded skill dicts, or Skill objects with "
       "source URL."},
      {{uploaded(Json::array({file("a")}), "  ")}, "uploaded skill entries must include a non-empty 'name'."},
      {{uploaded(Json::array())}, "uploaded skill entries must include a 'files' list."},
      {{uploaded(Json::array({file("a"), "x"}))}, "uploaded skill files must be dicts."},
      {{uploaded(Json::array({file(" ")}))}, "uploaded skill file must have a non-empty string 'relative_path'."},
      {{uploaded(Json::array({file(1, 5)}))}, "uploaded skill file must have a non-empty string 'relative_path'."},
      {{uploaded(Json::array({file("a", 5)}))}, "uploaded skill file must have string 'content_text'."},
      {{uploaded(Json::array({file("a/./b"), file("a/b")}))}, "duplicate uploaded skill file relative_path: a/b"},
      {{uploaded(Json::array({file("a")})), uploaded(Json::array({file("b")}))},
       "duplicate uploaded skill name is not supported: s"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(error_of([&skills = input] { agent_requests::normalize_skills(skills); }), expected) << expected;
  }
  for (const char* unsafe : {"/etc/x", "..", "../x", "a/../../x", ".", "\\\\server\\x"}) {
    EXPECT_EQ(error_of([&] { agent_requests::normalize_skills(SkillsInput{uploaded(Json::array({file(unsafe)}))}); }),
              "uploaded skill file relative_path is unsafe.")
        << unsafe;
  }
  // One path in two different skills, and two identical uploaded skills.
  EXPECT_EQ(agent_requests::normalize_skills(SkillsInput{uploaded(Json::array({file("a")}), "one"),
                                                         uploaded(Json::array({file("a")}), "two"),
                                                         uploaded(Json::array({file("a")}), "two")})
                ->size(),
            2u);
}

TEST(Skills, FilesystemEnforcement) {
  const Json url_skills = Json::array({Json{{"url", kSkillUrl}}});
  const Json uploaded = Json::array({Json{{"type", "uploaded"}, {"name", "s"}, {"files", Json::array()}}});
  base::warnings::Capture warnings;
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(Json{{"filesystem", false}}, Json::array()),
            (Json{{"filesystem", false}}));
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(nullptr, std::nullopt), nullptr);
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(nullptr, url_skills), (Json{{"filesystem", true}}));
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(Json{{"filesystem", nullptr}}, url_skills),
            (Json{{"filesystem", true}}));
  EXPECT_EQ(warnings.count(base::warnings::Category::User), 0u);
  const Json settings{{"filesystem", Json{{"root", "/w"}}}};
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(settings, uploaded), settings);
  const Json off{{"filesystem", false}, {"x", 1}};
  EXPECT_EQ(agent_requests::enforce_filesystem_for_skills(off, url_skills), (Json{{"filesystem", true}, {"x", 1}}));
  EXPECT_EQ(off, (Json{{"filesystem", false}, {"x", 1}}));
  EXPECT_EQ(warnings.messages(base::warnings::Category::User),
            std::vector<std::string>{"Skills require filesystem support. Overriding agent_config['filesystem'] to "
                                     "True for remote deployment."});
  EXPECT_THAT([&] { agent_requests::enforce_filesystem_for_skills(off, uploaded); },
              ThrowsMessage<ValidationError>(
                  StrEq("Uploaded path-based skills require filesystem support; remove filesystem=False.")));
}

TEST(Skills, ReadBackFromTheStoredAgent) {
  auto agent = zid_test::make("Agent");
  EXPECT_FALSE(agent_requests::extract_existing_skills(agent.get()));
  agent->attr("skills", Json::array({Json{{"url", kSkillUrl}}}));
  EXPECT_EQ(*agent_requests::extract_existing_skills(agent.get()), Json::array({Json{{"url", kSkillUrl}}}));
  agent->attr("skills", Json::array({Json{{"url", kSkillUrl}}, Json{{"url", "https://example.com/x"}}}));
  EXPECT_FALSE(agent_requests::extract_existing_skills(agent.get()));
  agent->attr("skills", Json::binary({1, 2}));
  EXPECT_FALSE(agent_requests::extract_existing_skills(agent.get()));
}

// ---- Create ----

TEST(AgentCreateRequest, MinimalBody) {
  EXPECT_EQ(body_text(AgentCreateRequest{.name = "  helper ", .instruction = "\tBe brief. "}.to_payload()),
            R"({"name": "helper", "instruction": "Be brief.", "type": "config", "framework": "langchain", )"
            R"("version": "1.0", "model_name": "gpt-5-nano", "provider": "openai"})");
  const AgentCreateRequest unset_texts{
      .name = "a", .instruction = "b", .agent_type = std::nullopt, .framework = std::nullopt, .version = std::nullopt};
  EXPECT_EQ(body_text(unset_texts.to_payload()),
            R"({"name": "a", "instruction": "b", "type": null, "framework": null, "version": null, )"
            R"("model_name": "gpt-5-nano", "provider": "openai"})");
}

TEST(AgentCreateRequest, FullBodyWithReferencesOfEveryForm) {
  auto tool = zid_test::make("Tool");
  tool->attr("id", "tool-obj").attr("name", "search");
  const Json metadata{{"team", "core"}};
  const Json config{{"lm_name", "x"}, {"temperature", 0.5}};
  const AgentCreateRequest request{
      .name = "helper",
      .instruction = "Help.",
      .model = "anthropic/claude-sonnet-4-0",
      .account_id = "acc",
      .description = "desc",
      .metadata = metadata,
      .tools = RefList{RefItem(tool), RefItem("tool-id"), RefItem(Json{{"id", 7}, {"name", "n"}})},
      .tool_configs = Json{{"tool-id", Json{{"k", 1}}}},
      .agents = RefList{RefItem("agent-id")},
      .mcps = RefList{},
      .skills = SkillsInput{RefItem(kSkillUrl)},
      .agent_config = config,
      .timeout = 300,
      .a2a_profile = Json{{"card", true}},
      .extras = Json{{"description", "from extras"}, {"id", "x"}, {"name", "x"}, {"timeout", 1}, {"nothing", nullptr},
                     {"guardrail", Json{{"lm_provider", "p"}, {"on", true}}}, {"custom", Json{{"deep", Json::array({1})}}}}};
  EXPECT_EQ(body_text(request.to_payload()),
            R"({"name": "helper", "instruction": "Help.", "type": "config", "framework": "langchain", "version": "1.0", )"
            R"("model_name": "claude-sonnet-4-0", "provider": "anthropic", "account_id": "acc", "description": )"
            R"("from extras", "metadata": {"team": "core"}, "a2a_profile": {"card": true}, "tools": ["tool-obj", )"
            R"("tool-id", "7"], "agents": ["agent-id"], "skills": [{"url": "https://github.com/acme/skills/tree/main/pdf"}], )"
            R"("tool_configs": {"tool-id": {"k": 1}}, "agent_config": {"temperature": 0.5, "timeout_seconds": 300, )"
            R"("filesystem": true}, "guardrail": {"on": true}, "custom": {"deep": [1]}})");
  // Nothing the body was built from changed.
  EXPECT_EQ(request.metadata, metadata);
  EXPECT_EQ(request.agent_config, config);
}

TEST(AgentCreateRequest, TimeOutFolding) {
  const auto config_of = [](Json agent_config, Json timeout) {
    const Json body =
        AgentCreateRequest{.name = "a", .instruction = "b", .agent_config = std::move(agent_config), .timeout = std::move(timeout)}
            .to_payload();
    return body.contains("agent_config") ? body_text(body["agent_config"]) : "<none>";
  };
  const std::string bad = "agent_config.timeout_seconds must be a positive integer";
  EXPECT_EQ(config_of(nullptr, nullptr), "<none>");
  EXPECT_EQ(config_of(nullptr, 300), R"({"timeout_seconds": 300})");
  EXPECT_EQ(config_of(nullptr, " 300 "), R"({"timeout_seconds": 300})");
  EXPECT_EQ(config_of(Json{{"timeout_seconds", 60}}, 300), R"({"timeout_seconds": 60})");
  EXPECT_EQ(config_of(Json{{"lm_name", "x"}, {"lm_provider", "y"}, {"lm_base_url", "z"}}, nullptr), "<none>");
  for (const Json& timeout : {Json(0), Json(-5), Json(true), Json(1.5)}) {
    EXPECT_EQ(error_of([&] { config_of(nullptr, timeout); }), bad) << timeout;
  }
  EXPECT_EQ(error_of([&] { config_of(Json{{"timeout_seconds", nullptr}}, nullptr); }), bad);
  // Extras replace the computed configuration, sanitised but not folded.
  const Json body = AgentCreateRequest{.name = "a",
                                       .instruction = "b",
                                       .timeout = 5,
                                       .extras = Json{{"agent_config", Json{{"lm_name", "x"}, {"temperature", 1}}}}}
                        .to_payload();
  EXPECT_EQ(body_text(body["agent_config"]), R"({"temperature": 1})");
}

// ---- Full update ----

std::shared_ptr<zid_test::FakeObject> stored_agent() {
  auto agent = zid_test::make("Agent");
  agent->attr("name", "a")
      .attr("instruction", "b")
      .attr("tools", Json::array({Json{{"id", "t1"}, {"name", "x"}}, Json{{"id", "t2"}}}))
      .attr("agent_config", Json::object())
      .attr("language_model_id", "lm-1")
      .attr("metadata", Json{{"team", "core"}});
  return agent;
}

TEST(AgentUpdateRequest, RepeatsTheStoredAgent) {
  const auto agent = stored_agent();
  EXPECT_EQ(body_text(AgentUpdateRequest{}.to_payload(agent.get())),
            R"({"name": "a", "instruction": "b", "type": "config", "framework": "langchain", "version": "1.0", )"
            R"("language_model_id": "lm-1", "metadata": {"team": "core"}, "tools": ["t1", "t2"], "agents": [], )"
            R"("mcps": []})");
  EXPECT_EQ(body_text(AgentUpdateRequest{.name = "  new  ", .agent_type = "", .metadata = Json::object(), .tools = RefList{},
                                         .extras = Json{{"type", "custom"}, {"name", "x"}, {"mcp_configs", Json{{"m", 1}}}}}
                          .to_payload(agent.get())),
            R"({"name": "new", "instruction": "b", "type": "custom", "framework": "langchain", "version": "1.0", )"
            R"("language_model_id": "lm-1", "metadata": {}, "tools": [], "agents": [], "mcps": [], "mcp_configs": )"
            R"({"m": 1}})");
  // Naming any model input (even an empty id) drops the stored model.
  const Json named = AgentUpdateRequest{.language_model_id = ""}.to_payload(agent.get());
  EXPECT_FALSE(named.contains("language_model_id"));
  EXPECT_EQ(named["model_name"], "gpt-5-nano");
  EXPECT_EQ(named["provider"], "openai");
  EXPECT_EQ(AgentUpdateRequest{.name = ""}.to_payload(agent.get())["name"], "");
  // Without any stored agent everything falls back to the defaults.
  EXPECT_EQ(body_text(AgentUpdateRequest{}.to_payload(nullptr)),
            R"({"name": null, "instruction": null, "type": "config", "framework": "langchain", "version": "1.0", )"
            R"("provider": "openai", "model_name": "openai/gpt-5-nano", "tools": [], "agents": [], "mcps": []})");
}

TEST(AgentUpdateRequest, TypeFallsBackThroughTheStoredFields) {
  auto agent = zid_test::make("Agent");
  agent->attr("agent_type", "").attr("type", "custom").attr("framework", "crew");
  const Json body = AgentUpdateRequest{.agent_type = ""}.to_payload(agent.get());
  EXPECT_EQ(body["type"], "custom");
  EXPECT_EQ(body["framework"], "crew");
}

TEST(AgentUpdateRequest, AgentConfiguration) {
  auto agent = zid_test::make("Agent");
  agent->attr("agent_config", Json{{"temperature", 1}, {"lm_name", "x"}, {"timeout_seconds", "90"}});
  const auto config_of = [&](const AgentUpdateRequest& r) {
    const Json body = r.to_payload(agent.get());
    return body.contains("agent_config") ? body_text(body["agent_config"]) : "<none>";
  };
  EXPECT_EQ(config_of({}), R"({"temperature": 1, "timeout_seconds": 90})");
  EXPECT_EQ(config_of({.timeout_seconds = 300}), R"({"timeout_seconds": 300})");
  EXPECT_EQ(config_of({.agent_config = Json{{"timeout_seconds", 60}}, .timeout_seconds = 300}), R"({"timeout_seconds": 60})");
  EXPECT_EQ(config_of({.agent_config = Json{{"timeout_seconds", "60"}}}), R"({"timeout_seconds": "60"})");
  EXPECT_EQ(config_of({.agent_config = Json{{"lm_name", "x"}}}), "{}");
  EXPECT_EQ(config_of({.agent_config = Json{{"a", 1}}, .timeout_seconds = 5}), R"({"a": 1, "timeout_seconds": 5})");
}

TEST(AgentUpdateRequest, StoredUrlSkillsSwitchTheFilesystemOnOnce) {
  auto agent = zid_test::make("Agent");
  agent->attr("skills", Json::array({Json{{"url", kSkillUrl}}})).attr("agent_config", Json{{"filesystem", false}});
  base::warnings::Capture warnings;
  const Json body = AgentUpdateRequest{}.to_payload(agent.get());
  EXPECT_EQ(body["skills"], Json::array({Json{{"url", kSkillUrl}}}));
  EXPECT_EQ(body["agent_config"], (Json{{"filesystem", true}}));
  EXPECT_EQ(warnings.count(base::warnings::Category::User), 1u);
}

// ---- Patch ----

TEST(AgentPatchRequest, SendsOnlyWhatWasGiven) {
  const std::pair<AgentPatchRequest, std::string> cases[] = {
      {{.description = base::null}, R"({"description": null})"},
      {{.name = Json(" n ")}, R"({"name": "n"})"},
      {{.name = base::null}, R"({"name": null})"},
      {{.agent_type = Json("config")}, R"({"type": "config"})"},
      {{.provider = base::null}, R"({"provider": null})"},
      {{.language_model_id = Json("lm"), .provider = Json("p"), .model_name = Json("m")},
       R"({"language_model_id": "lm", "provider": "p", "model_name": "m"})"},
      {{.tools = base::null}, R"({"tools": null})"},
      {{.tools = RefList{}}, R"({"tools": []})"},
      {{.tools = RefList{RefItem("t")}}, R"({"tools": ["t"]})"},
      {{.skills = base::null}, R"({"skills": null})"},
      {{.skills = SkillsInput{RefItem(kSkillUrl)}},
       R"({"skills": [{"url": "https://github.com/acme/skills/tree/main/pdf"}], "agent_config": {"filesystem": true}})"},
      {{.timeout = Json(300)}, R"({"agent_config": {"timeout_seconds": 300}})"},
      {{.agent_config = base::null}, R"({"agent_config": null})"},
      {{.agent_config = Json{{"lm_provider", "p"}, {"k", 1}}}, R"({"agent_config": {"k": 1}})"},
      {{.description = Json("mine"), .metadata = Json{{"a", 1}}, .extras = Json{{"description", "extra"}, {"id", "x"}}},
       R"({"description": "extra", "metadata": {"a": 1}, "id": "x"})"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(body_text(request.to_payload()), expected);
}

TEST(AgentPatchRequest, Rejections) {
  const std::string empty = "At least one field must be provided for patch.";
  const std::pair<AgentPatchRequest, std::string> cases[] = {
      {{}, empty},
      {{.extras = Json::object()}, empty},
      {{.extras = base::null}, empty},
      {{.name = Json("   ")}, "Agent name cannot be empty"},
      {{.instruction = Json(" ")}, "Agent instruction cannot be empty or whitespace"},
      {{.instruction = Json(std::string(100'001, 'x'))}, "Agent instruction cannot be longer than 100,000 characters"},
      {{.instruction = Json(" " + std::string(100'000, 'x') + " ")}, "<no error>"},
      {{.description = Json("x"), .timeout = base::null},
       "PATCH does not support timeout=None. Use update(...) for deletion-style timeout changes."},
      {{.agent_config = Json{{"timeout_seconds", 60}}, .timeout = Json(300)},
       "Conflicting timeout inputs: pass either timeout=... or agent_config timeout keys, not both."},
      {{.agent_config = base::null, .timeout = Json(300)},
       "Ambiguous timeout inputs: pass either timeout=... or agent_config=None to clear the config, not both."},
      {{.timeout = Json(0)}, "agent_config.timeout_seconds must be a positive integer"},
      {{.skills = SkillsInput{RefItem(" ")}, .timeout = base::null}, "skills URL cannot be empty."},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(error_of([&r = request] { r.to_payload(); }), expected) << expected;
  }
}

TEST(AgentPatchRequest, BodyIsACopy) {
  Json metadata{{"a", 1}};
  AgentPatchRequest request{.metadata = metadata};
  Json body = request.to_payload();
  body["metadata"]["a"] = 2;
  EXPECT_EQ(request.to_payload(), (Json{{"metadata", Json{{"a", 1}}}}));
}

TEST(MergePayloadFields, FieldRules) {
  Json body{{"description", "old"}};
  merge_payload_fields(body, Json{{"id", 1}, {"created_at", 1}, {"model", "m"}, {"tools", Json::array()}, {"description", "new"},
                                  {"agent_config", Json{{"lm_base_url", "u"}, {"k", 1}}}, {"x", nullptr}, {"y", 2}},
                       "update");
  EXPECT_EQ(body_text(body), R"({"description": "new", "agent_config": {"k": 1}, "y": 2})");
  merge_payload_fields(body, nullptr, "create");
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(payloads::agent::kPublicNames.front(), "AgentCreateRequest");
}

}  // namespace
