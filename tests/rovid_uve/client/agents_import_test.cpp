// Agent operation arguments: override merging, payload splitting and the
// agent-file import pipeline.
#include "rovid_uve/client/detail/agents_import_internal.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/utils/fake_objects.hpp"
#include "support/temp_dir.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using namespace rovid_uve::agents_detail;

// The ids or texts of a list argument, objects by their `id`.
std::vector<std::string> ids_of(const ArgValue& value) { return extract_ids(value.items()); }

TEST(AgentArgs, NormaliseSequence) {
  EXPECT_EQ(normalise_sequence(ArgValue("web_search")).json(), Json::array({"web_search"}));
  EXPECT_EQ(normalise_sequence(ArgValue(Json::array())).json(), Json::array());
  EXPECT_TRUE(normalise_sequence(ArgValue()).is_null());
  EXPECT_EQ(normalise_sequence(ArgValue(Json{{"url", "u"}})).json(), Json::array({Json{{"url", "u"}}}));
  auto tool = zid_test::make("Tool");
  tool->attr("id", "t-1");
  const ArgValue one = normalise_sequence(ArgValue(ObjectPtr(tool)));
  ASSERT_TRUE(one.is_list());
  EXPECT_EQ(ids_of(one), std::vector<std::string>{"t-1"});
  EXPECT_THROW(one.json(), base::TypeError);
}

TEST(AgentArgs, MergeOverrideMaps) {
  const ArgMap merged = merge_override_maps(
      ArgMap{{"tools", ArgValue()}, {"description", "d"}, {"skills", Json{{"url", "u"}}}, {"agents", Json::array({"a"})}},
      ArgMap{{"tools", Json::array({"t"})}, {"description", ArgValue()}, {"agents", ArgValue()}});
  EXPECT_EQ(merged.to_json(), (Json{{"description", "d"}, {"skills", Json::array({Json{{"url", "u"}}})},
                                    {"agents", Json::array({"a"})}, {"tools", Json::array({"t"})}}));
  const ArgMap patch = merge_patch_overrides(ArgMap{{"description", ArgValue()}, {"name", "n"}, {"tools", "t"}},
                                             ArgMap{{"name", ArgValue::patch_unset()}, {"skills", ArgValue()}});
  EXPECT_EQ(patch.to_json(),
            (Json{{"description", nullptr}, {"name", "n"}, {"tools", Json::array({"t"})}, {"skills", nullptr}}));
}

TEST(AgentArgs, SplitKnownAndExtra) {
  const ArgMap payload{{"name", "n"}, {"description", ArgValue()}, {"custom", Json(1)}, {"_tool_refs", Json::array()}};
  const std::array<std::string_view, 2> known_fields = {"name", "description"};
  const auto [known, extras] = split_known_and_extra(payload, known_fields);
  EXPECT_EQ(known.to_json(), (Json{{"name", "n"}}));
  EXPECT_EQ(extras.to_json(), (Json{{"custom", Json(1)}, {"_tool_refs", Json::array()}}));
  const auto [kept, _] = split_known_and_extra(payload, known_fields, true);
  EXPECT_EQ(kept.to_json(), (Json{{"name", "n"}, {"description", nullptr}}));
}

TEST(AgentArgs, PrepareAgentMetadata) {
  EXPECT_EQ(prepare_agent_metadata(nullptr), (Json{{"type", "custom"}}));
  EXPECT_EQ(prepare_agent_metadata("text"), (Json{{"type", "custom"}}));
  EXPECT_EQ(prepare_agent_metadata(Json{{"type", ""}, {"k", 1}}), (Json{{"type", "custom"}, {"k", 1}}));
  EXPECT_EQ(prepare_agent_metadata(Json{{"type", "x"}}), (Json{{"type", "x"}}));
}

class AgentImport : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string error_of(const std::filesystem::path& path) {
    try {
      prepare_import_payload(path, {});
    } catch (const base::Exception& e) {
      return std::string(e.type_name()) + ": " + e.what();
    }
    return "<no error>";
  }
  zid_test::TempDir dir_{"zid-agent-import"};
};

TEST_F(AgentImport, OverridesWinAndReferencesStayOutOfTheFields) {
  const auto path = write("agent.yaml",
                          "id: old-id\ncreated_at: '2024'\nsuccess: true\nname: file-agent\ninstruction: from file\n"
                          "tools:\n  - id: t1\n    name: search\n  - t2\nmcps:\n  - name: docs\n"
                          "skills:\n  - https://github.com/a/b/tree/main/c\n"
                          "agent_config:\n  lm_name: gpt-4o\n  lm_provider: openai\n  temperature: 0.2\n"
                          "language_model_id: lm-file\nprovider: p-file\n");
  auto tool = zid_test::make("Tool");
  tool->attr("id", "t3");
  const ArgMap overrides{{"name", "cli-agent"},
                         {"tools", ArgValue(ObjectPtr(tool))},
                         {"skills", Json{{"url", "https://github.com/x/y/tree/main/z"}}},
                         {"provider", "p-cli"}};
  const ArgMap merged = prepare_import_payload(path, overrides, /*drop_model_fields=*/true);
  for (const char* server_only : {"id", "created_at", "success"}) EXPECT_FALSE(merged.contains(server_only));
  EXPECT_EQ(merged.find("name")->json(), "cli-agent");
  EXPECT_EQ(merged.find("instruction")->json(), "from file");
  EXPECT_EQ(ids_of(*merged.find("tools")), (std::vector<std::string>{"t3", "t1", "t2"}));
  EXPECT_EQ(merged.find("mcps")->json(), Json::array());  // a mapping without an id is dropped
  EXPECT_EQ(merged.find("skills")->json(), Json::array({Json{{"url", "https://github.com/x/y/tree/main/z"}}}));
  EXPECT_FALSE(merged.contains("language_model_id"));
  EXPECT_EQ(merged.find("provider")->json(), "p-cli");
  EXPECT_EQ(merged.find("_tool_refs")->json(), Json::array({Json{{"id", "t1"}, {"name", "search"}}, "t2"}));
  EXPECT_EQ(merged.find("_agent_refs")->json(), Json::array());
  EXPECT_EQ(merged.find("_mcp_refs")->json(), Json::array({Json{{"name", "docs"}}}));
}

TEST_F(AgentImport, EmptyOverrideListKeepsTheFileList) {
  const auto path = write("agent.json", R"({"name": "a", "tools": ["t1", "t2"]})");
  const ArgMap merged = prepare_import_payload(path, ArgMap{{"tools", Json::array()}});
  EXPECT_EQ(merged.find("tools")->json(), Json::array({"t1", "t2"}));
  const ArgMap model = prepare_import_payload(path, ArgMap{{"model", "openai/gpt-4o"}});
  EXPECT_EQ(model.find("model")->json(), "openai/gpt-4o");
}

TEST_F(AgentImport, FileChecks) {
  std::filesystem::create_directory(dir_.path() / "folder");
  const std::string folder = (dir_.path() / "folder").string();
  EXPECT_EQ(error_of(dir_.path() / "missing.json"),
            "FileNotFoundError: Agent configuration file not found: " + (dir_.path() / "missing.json").string());
  EXPECT_EQ(error_of(folder), "ValueError: Agent configuration path must point to a file: " + folder);
  EXPECT_EQ(error_of(write("list.json", "[1]")), "ValueError: Agent configuration file must contain a mapping/object.");
  EXPECT_EQ(error_of(write("empty.yaml", "")), "ValueError: Agent configuration file must contain a mapping/object.");
  EXPECT_EQ(error_of(write("agent.txt", "{}")),
            "ValueError: Unsupported file format: .txt. Only JSON and YAML files are supported.");
}

}  // namespace
