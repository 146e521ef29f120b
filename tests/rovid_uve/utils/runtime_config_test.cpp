#include "rovid_uve/utils/runtime_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/utils/fake_objects.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::ConfigKeyInput;
using rovid_uve::RuntimeConfigDict;
using rovid_uve::RuntimeConfigValue;

const std::string kUuid1 = "11111111-1111-1111-1111-111111111111";
const std::string kUuid2 = "22222222-2222-2222-2222-222222222222";

// A registry that answers from a table of names and records every call.
class FakeRegistry : public rovid_uve::RuntimeConfigRegistry {
 public:
  std::map<std::string, Json> ids;  // name -> id (null for an object without id)
  std::function<void()> fail;       // throws instead of answering, when set
  std::vector<std::string> calls;

  rovid_uve::ObjectPtr resolve(const ConfigKeyInput& key) override {
    calls.push_back(key.repr());
    if (fail) fail();
    std::string name = key.is_text() ? key.text() : key.object()->get_attribute("name")->value.get<std::string>();
    auto it = ids.find(name);
    if (it == ids.end()) throw base::ValueError("not found: " + name);
    auto obj = zid_test::make("Record");
    if (!it->second.is_null()) obj->attr("id", it->second);
    return obj;
  }
};

// Keeps the error each record carries.
class ErrorHandler : public base::logging::Handler {
 public:
  std::vector<std::string> errors;

 protected:
  void emit(const base::logging::Record& record) override {
    errors.push_back(record.extra.value("exc_info", std::string("<none>")));
  }
};

std::shared_ptr<zid_test::FakeObject> handle(const std::string& cls, const std::string& name, Json id) {
  auto obj = zid_test::make(cls);
  obj->attr("name", name).attr("id", std::move(id));
  obj->shown = cls + "(name='" + name + "')";
  return obj;
}

std::string normalized(const RuntimeConfigDict& config, const rovid_uve::RuntimeConfigRegistries& regs) {
  try {
    auto out = rovid_uve::normalize_runtime_config_keys(config, regs);
    return out ? base::dumps(*out) : "None";
  } catch (const base::ValueError& e) {
    return std::string("ValueError: ") + e.what();
  }
}

TEST(RuntimeConfigDict, StoringAKeyAgainReplacesItsValueInItsFirstPlace) {
  const auto search = handle("Tool", "search", "id-1");
  const auto twin = handle("Tool", "search", "id-1");  // alike, but another object
  RuntimeConfigDict dict{{"a", Json(1)}, {search, Json(2)}, {"search", Json(3)}};
  dict.set("a", Json(4));
  dict.set(search, Json(5));
  dict.set(twin, Json(6));
  ASSERT_EQ(dict.size(), 4u);
  std::vector<std::string> order;
  for (const auto& [key, value] : dict) order.push_back(key.text_form() + "=" + base::dumps(value.json()));
  EXPECT_EQ(order, (std::vector<std::string>{"a=4", "Tool(name='search')=5", "search=3", "Tool(name='search')=6"}));
  EXPECT_EQ(dict.find(twin)->json(), 6);
  EXPECT_EQ(dict.find("search")->json(), 3);
  EXPECT_EQ(dict.find("b"), nullptr);
  const auto big = RuntimeConfigDict::from_json(Json{{"x", 1}, {"y", 2}});
  EXPECT_EQ(base::dumps(big.to_json()), R"({"x": 1, "y": 2})");
}

TEST(RuntimeConfigKeys, NullEmptyAndIds) {
  EXPECT_EQ(rovid_uve::normalize_runtime_config_keys(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(normalized(RuntimeConfigDict{}, {}), "{}");
  RuntimeConfigDict tool_configs{{kUuid1, Json{{"x", 1}}}};
  EXPECT_EQ(normalized(RuntimeConfigDict{{"tool_configs", tool_configs}}, {}),
            R"({"tool_configs": {")" + kUuid1 + R"(": {"x": 1}}})");
  RuntimeConfigDict by_name{{"search", Json{{"x", 1}}}};
  EXPECT_EQ(normalized(RuntimeConfigDict{{"tool_configs", by_name}}, {}),
            "ValueError: Unable to resolve runtime_config key via registry: 'search'");
}

TEST(RuntimeConfigKeys, ObjectsRegistriesAndDuplicates) {
  FakeRegistry tools, mcps, agents;
  tools.ids = {{"search", kUuid2}, {"dup", kUuid1}};
  mcps.ids = {{"files", "mcp-9"}};
  agents.ids = {{"writer", "agent-1"}, {"helper", "agent-2"}};
  const rovid_uve::RuntimeConfigRegistries regs{&tools, &mcps, &agents};

  auto deployed_tool = handle("Tool", "calc", "tool-7");
  auto fresh_tool = handle("Tool", "search", nullptr);
  auto fresh_mcp = handle("MCP", "files", nullptr);
  RuntimeConfigDict tool_configs;
  tool_configs.set(kUuid1, Json{{"first", 1}});
  tool_configs.set(deployed_tool, Json{{"t", 1}});
  tool_configs.set(fresh_tool, Json{{"s", 1}});
  tool_configs.set("dup", Json{{"second", 2}});
  RuntimeConfigDict mcp_configs;
  mcp_configs.set(fresh_mcp, Json{{"m", 1}});

  auto agent = handle("Agent", "helper", nullptr);
  agent->agent = true;
  auto agent_class = handle("Agent", "AgentClass", nullptr);
  agent_class->klass = true;
  agent_class->agent = true;

  RuntimeConfigDict per_agent{{"tool_configs", RuntimeConfigDict{{"search", Json{{"deep", true}}}}},
                      {"agent_config", Json{{"temperature", 0}}},
                      {"other", Json(1)}};
  RuntimeConfigDict config{{"tool_configs", tool_configs},
                   {"mcp_configs", mcp_configs},
                   {"agent_config", Json{{"memory", "m"}}},
                   {"filesystem", Json(true)},
                   {"writer", per_agent},
                   {kUuid2, RuntimeConfigDict{{"filesystem", Json{{"root", "/x"}}}}},
                   {"note", Json(5)}};
  config.set(agent, RuntimeConfigDict{{"agent_config", Json{{"a", 1}}}});
  config.set(agent_class, Json{{"ignored", 1}});

  base::logging::Capture logs("rovid_uve.utils.runtime_config");
  EXPECT_EQ(normalized(config, regs),
            R"({"tool_configs": {")" + kUuid1 + R"(": {"second": 2}, "tool-7": {"t": 1}, ")" + kUuid2 +
                R"(": {"s": 1}}, "mcp_configs": {"mcp-9": {"m": 1}}, "agent_config": {"memory": "m"}, )"
                R"("filesystem": true, "agent-1": {"tool_configs": {")" + kUuid2 +
                R"(": {"deep": true}}, "agent_config": {"temperature": 0}}, ")" + kUuid2 +
                R"(": {"filesystem": {"root": "/x"}}, "agent-2": {"agent_config": {"a": 1}}})");
  EXPECT_EQ(tools.calls, (std::vector<std::string>{"Tool(name='search')", "'dup'", "'search'"}));
  EXPECT_EQ(mcps.calls, (std::vector<std::string>{"MCP(name='files')"}));
  EXPECT_EQ(agents.calls, (std::vector<std::string>{"'writer'", "Agent(name='helper')"}));
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "Unknown field 'other' in agent 'agent-1', ignoring",
                                 "Unknown field 'note' in runtime_config, ignoring",
                                 "Unknown field 'Agent(name='AgentClass')' in runtime_config, ignoring"}));
}

TEST(RuntimeConfigKeys, AgentKeysAndRegistryFailures) {
  RuntimeConfigDict sections{{"agent_config", Json::object()}};
  EXPECT_EQ(normalized(RuntimeConfigDict{{"writer", sections}}, {}),
            "ValueError: Agent-specific runtime_config provided but no agent_registry is available to "
            "resolve key: 'writer'");
  EXPECT_EQ(normalized(RuntimeConfigDict{{"writer", Json(3)}}, {}), "{}");
  EXPECT_EQ(normalized(RuntimeConfigDict{{"tool_configs", Json::array({"x"})}}, {}), "{}");

  FakeRegistry agents;
  EXPECT_EQ(normalized(RuntimeConfigDict{{"ghost", sections}}, {.agent_registry = &agents}),
            "ValueError: Unable to resolve agent-specific runtime_config key: 'ghost'");

  FakeRegistry tools;
  tools.ids = {{"noid", nullptr}};
  RuntimeConfigDict noid{{"tool_configs", RuntimeConfigDict{{"noid", Json::object()}}}};
  EXPECT_EQ(normalized(noid, {.tool_registry = &tools}),
            "ValueError: Unable to resolve runtime_config key via registry: 'noid'");

  base::logging::Capture logs("rovid_uve.utils.runtime_config");
  auto errors = std::make_shared<ErrorHandler>();
  base::logging::get_logger("rovid_uve.utils.runtime_config").add_handler(errors);
  tools.fail = [] { throw base::RuntimeError("platform down"); };
  RuntimeConfigDict t{{"tool_configs", RuntimeConfigDict{{"x", Json::object()}}}};
  EXPECT_EQ(normalized(t, {.tool_registry = &tools}),
            "ValueError: Unable to resolve runtime_config key via registry: 'x'");
  tools.fail = [] { throw base::KeyError("x"); };
  EXPECT_EQ(normalized(t, {.tool_registry = &tools}),
            "ValueError: Unable to resolve runtime_config key via registry: 'x'");
  const auto entries = logs.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[entries.size() - 2].message, "Unexpected error resolving key via registry for 'x': platform down");
  EXPECT_EQ(entries[entries.size() - 2].level, base::logging::WARNING);
  EXPECT_EQ(entries.back().message, "Failed to resolve key via registry: 'x'");
  EXPECT_EQ(entries.back().level, base::logging::DEBUG);
  // Both lines carry the registry's error.
  base::logging::get_logger("rovid_uve.utils.runtime_config").remove_handler(errors);
  EXPECT_EQ(errors->errors, (std::vector<std::string>{"RuntimeError: platform down", "KeyError: 'x'"}));
}

TEST(RuntimeConfigKeys, LocalNames) {
  auto tool = handle("Tool", "calc", "tool-7");
  auto cls = zid_test::make("SearchTool");
  cls->klass = true;
  cls->name_default = Json("web_search");
  auto bare_cls = zid_test::make("PlainTool");
  bare_cls->klass = true;
  RuntimeConfigDict config;
  config.set(kUuid1, Json(1));
  config.set("search", Json(2));
  config.set(tool, Json(3));
  config.set(cls, Json(4));
  config.set(bare_cls, Json(5));
  config.set("calc", Json(6));
  base::logging::Capture logs("rovid_uve.utils.runtime_config");
  const RuntimeConfigDict out = rovid_uve::normalize_local_config_keys(config);
  EXPECT_EQ(base::dumps(out.to_json()), R"({"search": 2, "calc": 6, "web_search": 4, "PlainTool": 5})");
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"UUID '" + kUuid1 + "' not supported in local mode, skipping"}));
  EXPECT_EQ(rovid_uve::normalize_local_config_keys(std::nullopt).size(), 0u);

  auto nameless = zid_test::make("Widget");
  nameless->shown = "<Widget>";
  EXPECT_THAT([&] { rovid_uve::get_name_from_key(nameless); },
              ThrowsMessage<base::ValueError>(StrEq("Unable to resolve config key: <Widget>")));
  auto empty_name = zid_test::make("Widget");
  empty_name->attr("name", "");
  EXPECT_THROW(rovid_uve::get_name_from_key(empty_name), base::ValueError);
  EXPECT_EQ(rovid_uve::get_name_from_key(""), "");
}

TEST(RuntimeConfigKeys, MergeConfigs) {
  const RuntimeConfigDict merged = rovid_uve::merge_configs(
      {std::nullopt, RuntimeConfigDict{{"a", Json(1)}, {"n", Json{{"x", 1}}}}, RuntimeConfigDict{},
       RuntimeConfigDict{{"a", Json(2)}, {"b", Json(3)}, {"n", Json{{"y", 2}}}}});
  EXPECT_EQ(base::dumps(merged.to_json()), R"({"a": 2, "n": {"y": 2}, "b": 3})");
  EXPECT_TRUE(rovid_uve::merge_configs(std::vector<std::optional<RuntimeConfigDict>>{}).empty());
  EXPECT_EQ(base::dumps(rovid_uve::merge_configs(std::vector<Json>{nullptr, Json{{"k", 1}}, Json{{"k", 2}}})),
            R"({"k": 2})");
}

}  // namespace
