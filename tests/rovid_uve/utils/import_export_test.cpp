#include "rovid_uve/utils/import_export.hpp"
#include "rovid_uve/utils/detail/import_export_internal.hpp"

#include <gtest/gtest.h>

namespace {

using base::Json;

TEST(ImportConversion, ExtractIdsFromExport) {
  EXPECT_EQ(rovid_uve::extract_ids_from_export(Json::parse(R"([{"id": "123", "name": "tool"}])")),
            Json::parse(R"(["123"])"));
  EXPECT_EQ(rovid_uve::extract_ids_from_export(Json::parse(R"(["123", "456"])")),
            Json::parse(R"(["123", "456"])"));
  EXPECT_EQ(rovid_uve::extract_ids_from_export(Json::parse(R"([{"name": "tool"}, "123", {"id": ""}, {"id": 7}])")),
            Json::parse(R"(["123", "", "7"])"));
  EXPECT_EQ(rovid_uve::extract_ids_from_export(nullptr), Json::array());
  EXPECT_EQ(rovid_uve::extract_ids_from_export(Json::array()), Json::array());
}

TEST(ImportConversion, ConvertAndFlatten) {
  const Json data = Json::parse(R"({"name": "a", "tools": [{"id": "t1", "name": "x"}, "t2"],
    "agents": null, "mcps": [{"id": "m1"}, {"name": "no-id"}], "other": [{"id": "keep"}]})");
  const Json before = data;
  EXPECT_EQ(base::dumps(rovid_uve::convert_export_to_import_format(data)),
            R"({"name": "a", "tools": ["t1", "t2"], "agents": null, "mcps": ["m1"], "other": [{"id": "keep"}]})");
  EXPECT_EQ(data, before);
  EXPECT_EQ(base::dumps(rovid_uve::flatten_relationships_for_import(data)),
            R"({"name": "a", "tools": ["t1", "t2"], "agents": null, "mcps": [{"id": "m1"}, {"name": "no-id"}], "other": [{"id": "keep"}]})");
  const Json plain = Json::parse(R"({"name": "b", "tools": "single"})");
  EXPECT_EQ(rovid_uve::convert_export_to_import_format(plain), plain);
}

TEST(ImportConversion, CommandLinePrecedence) {
  const Json import_data = Json::parse(
      R"({"name": "imported", "description": "from file", "tools": ["B", "C"], "agents": "single", "timeout": 60, "tags": ["x"]})");
  struct Case {
    const char* what;
    Json cli;
    std::optional<std::vector<std::string>> fields;
    const char* expected;
  };
  const Case cases[] = {
      {"null keeps the import", Json::parse(R"({"name": null, "description": null})"), std::nullopt,
       R"({"name": "imported", "description": "from file", "tools": ["B", "C"], "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"empty list keeps the import, absent stays absent", Json::parse(R"({"tools": [], "missing": null, "gone": []})"),
       std::nullopt,
       R"({"tools": ["B", "C"], "name": "imported", "description": "from file", "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"empty text, false and 0 replace", Json::parse(R"({"description": "", "name": false, "timeout": 0})"),
       std::nullopt,
       R"({"description": "", "name": false, "timeout": 0, "tools": ["B", "C"], "agents": "single", "tags": ["x"]})"},
      {"arrays combine, command line first", Json::parse(R"({"tools": ["A", "B"]})"), std::nullopt,
       R"({"tools": ["A", "B", "B", "C"], "name": "imported", "description": "from file", "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"a single supplied text joins the list whole", Json::parse(R"({"tools": "AB"})"), std::nullopt,
       R"({"tools": ["AB", "B", "C"], "name": "imported", "description": "from file", "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"imported non-list takes the supplied value", Json::parse(R"({"agents": ["X"]})"), std::nullopt,
       R"({"agents": ["X"], "name": "imported", "description": "from file", "tools": ["B", "C"], "timeout": 60, "tags": ["x"]})"},
      {"array field absent from the import", Json::parse(R"({"mcps": ["M"]})"), std::nullopt,
       R"({"mcps": ["M"], "name": "imported", "description": "from file", "tools": ["B", "C"], "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"no array fields: replace", Json::parse(R"({"tools": ["A"]})"), std::vector<std::string>{},
       R"({"tools": ["A"], "name": "imported", "description": "from file", "agents": "single", "timeout": 60, "tags": ["x"]})"},
      {"caller's array fields", Json::parse(R"({"tags": ["y"], "tools": ["A"]})"), std::vector<std::string>{"tags"},
       R"({"tags": ["y", "x"], "tools": ["A"], "name": "imported", "description": "from file", "agents": "single", "timeout": 60})"},
      {"new field", Json::parse(R"({"model": "openai/gpt-4o"})"), std::nullopt,
       R"({"model": "openai/gpt-4o", "name": "imported", "description": "from file", "tools": ["B", "C"], "agents": "single", "timeout": 60, "tags": ["x"]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::dumps(rovid_uve::merge_import_with_cli_args(import_data, c.cli, c.fields)), c.expected)
        << c.what;
  }
  EXPECT_EQ(rovid_uve::_get_default_array_fields(), (std::vector<std::string>{"tools", "agents", "mcps"}));
  EXPECT_FALSE(rovid_uve::_should_use_cli_value(nullptr));
  EXPECT_FALSE(rovid_uve::_should_use_cli_value(Json::array()));
  EXPECT_TRUE(rovid_uve::_should_use_cli_value(Json::object()));
  EXPECT_TRUE(rovid_uve::_should_use_cli_value(""));
}

}  // namespace
