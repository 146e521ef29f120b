#include "rovid_uve/utils/resource_refs.hpp"
#include "rovid_uve/utils/detail/resource_refs_internal.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/utils/fake_objects.hpp"
#include "support/outcome.hpp"

namespace {

using base::Json;
using rovid_uve::RefItem;
using zid_test::error_of;

TEST(IsUuid, AcceptedAndRefusedForms) {
  const std::string canonical = "123e4567-e89b-12d3-a456-426614174000";
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {canonical, true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {"123e4567e89b12d3a456426614174000", true},
      {"{" + canonical + "}", true},
      {"urn:uuid:" + canonical, true},
      {"uuid:{{" + canonical + "}}", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"123e4567-e89b12d3-a456-4266-14174000", true},
      {"", false},
      {"123e4567e89b12d3a45642661417400", false},
      {"123e4567e89b12d3a4564266141740000", false},
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {" " + canonical, false},
      {"URN:UUID:" + canonical, false},
      {"{}", false},
      {"my-agent", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rovid_uve::is_uuid(c.text), c.expected) << c.text;
  EXPECT_FALSE(rovid_uve::is_uuid(std::optional<std::string>()));
}

TEST(ExtractIds, MixedItemsInOrder) {
  auto tool = zid_test::make("Tool");
  tool->attr("id", "obj-1").attr("name", "t");
  auto int_id = zid_test::make();
  int_id->attr("id", 42);
  auto no_id = zid_test::make();
  no_id->shown = "<NoId>";
  const std::vector<RefItem> items = {Json{{"id", "123"}}, "456", tool, int_id,
                                      Json{{"name", "x"}}, no_id, Json(7)};
  EXPECT_EQ(rovid_uve::extract_ids(items),
            (std::vector<std::string>{"123", "456", "obj-1", "42", "{'name': 'x'}", "<NoId>", "7"}));
  EXPECT_TRUE(rovid_uve::extract_ids(std::nullopt).empty());
  EXPECT_TRUE(rovid_uve::extract_ids(std::vector<RefItem>{}).empty());
  EXPECT_EQ(rovid_uve::extract_ids(Json::parse(R"([{"id": "a"}, "b", "b"])")),
            (std::vector<std::string>{"a", "b", "b"}));
}

TEST(ExtractIds, SkipMissing) {
  EXPECT_EQ(rovid_uve::_extract_id_from_item(Json{{"name", "x"}}, true), std::nullopt);
  EXPECT_EQ(rovid_uve::_extract_id_from_item(Json(5), true), std::nullopt);
  EXPECT_EQ(rovid_uve::_extract_id_from_item(RefItem(zid_test::make()), true), std::nullopt);
  EXPECT_EQ(rovid_uve::_extract_id_from_item("abc", true), "abc");
  EXPECT_EQ(rovid_uve::_extract_id_from_item(Json{{"id", nullptr}}, true), "None");
}

TEST(ExtractNames, MixedItems) {
  auto obj = zid_test::make();
  obj->attr("name", "from-object");
  const std::vector<RefItem> items = {Json{{"name", "tool1"}}, "tool2", obj, Json{{"id", "x"}}};
  EXPECT_EQ(rovid_uve::extract_names(items),
            (std::vector<std::string>{"tool1", "tool2", "from-object", "{'id': 'x'}"}));
  EXPECT_TRUE(rovid_uve::extract_names(std::nullopt).empty());
}

struct Named {
  std::string name;
  int n;
};

TEST(FindByName, ContainmentAndCase) {
  const std::vector<Named> items = {{"Alpha", 1}, {"alphabet", 2}, {"beta", 3}, {"ÄRGER", 4}};
  auto ns = [](const std::vector<Named>& v) {
    std::vector<int> out;
    for (const auto& i : v) out.push_back(i.n);
    return out;
  };
  EXPECT_EQ(ns(rovid_uve::find_by_name(items, std::nullopt)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ns(rovid_uve::find_by_name(items, "")), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ns(rovid_uve::find_by_name(items, "alpha")), (std::vector<int>{1, 2}));
  EXPECT_EQ(ns(rovid_uve::find_by_name(items, "alpha", true)), (std::vector<int>{2}));
  EXPECT_EQ(ns(rovid_uve::find_by_name(items, "ärg")), (std::vector<int>{4}));
  const std::vector<std::shared_ptr<Named>> ptrs = {std::make_shared<Named>(Named{"Zed", 9})};
  EXPECT_EQ(rovid_uve::find_by_name(ptrs, "ze").size(), 1u);
}

TEST(SanitizeName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"  My Cool Agent!  ", "my-cool-agent"},
      {"Hello,  World?? Again", "hello-world-again"},
      {"_keep_under_", "_keep_under_"},
      {"--a--b--", "a-b"},
      {"café au lait", "caf-au-lait"},
      {" !!! ?? ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rovid_uve::sanitize_name(in), out) << in;
}

TEST(ValidateNameFormat, MessagesAndResult) {
  const std::string hundred(100, 'a');
  EXPECT_EQ(rovid_uve::validate_name_format(hundred), hundred);
  EXPECT_EQ(rovid_uve::validate_name_format("  My_name-1 \t"), "My_name-1");
  struct Case {
    std::optional<std::string> name;
    std::string type;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, "resource", "Resource name cannot be empty"},
      {"   ", "agent", "Agent name cannot be empty"},
      {"", "Tool", "Tool name cannot be empty"},
      {std::string(101, 'a'), "mcp", "MCP name cannot be longer than 100 characters"},
      {std::string(101, '!'), "MCP", "MCP name cannot be longer than 100 characters"},
      {"my agent", "resource",
       "Resource name can only contain letters, numbers, hyphens, and underscores"},
      {"café", "knowledge base",
       "Knowledge Base name can only contain letters, numbers, hyphens, and underscores"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { rovid_uve::validate_name_format(c.name, c.type); }), c.message);
  }
  // 100 code points of a two-byte letter report the character rule, not the length.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "é";
  EXPECT_EQ(error_of([&] { rovid_uve::validate_name_format(wide); }),
            "Resource name can only contain letters, numbers, hyphens, and underscores");
}

TEST(ValidateNameUniqueness, CaseInsensitive) {
  EXPECT_NO_THROW(rovid_uve::validate_name_uniqueness("new", {"old", "other"}));
  EXPECT_EQ(error_of([] { rovid_uve::validate_name_uniqueness("MyTool", {"x", "mytool"}, "Tool"); }),
            "A tool named 'MyTool' already exists. Please choose a unique name.");
  EXPECT_EQ(error_of([] { rovid_uve::validate_name_uniqueness("a", {"A"}, "agent"); }),
            "A agent named 'a' already exists. Please choose a unique name.");
}

}  // namespace
