// API items into bound handles, name filtering, id lists and extra
// request-body arguments.
#include "rovid_uve/utils/client_utils/api_items.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/record.hpp"

namespace rovid_uve {
namespace items_test {

using base::Json;

struct Client {
  std::string label;
};

// A record that rejects items without a "name" text.
template <class Tag>
struct Response {
  std::string name;
  std::string id;
  static Response from_json(const Json& item) {
    base::FieldErrors errors{std::string(Tag::kRecord)};
    Response out;
    errors.check("name", [&] {
      if (!item.contains("name") || !item["name"].is_string()) throw base::ValueError("Field required");
      out.name = item["name"].get<std::string>();
    });
    errors.raise_if_any();
    out.id = item.value("id", "");
    return out;
  }
};

// A handle class: built from its record, or constructed from the item.
template <class Tag>
struct Handle {
  std::string name;
  std::string id;
  std::string built_by;
  const Client* client = nullptr;

  Handle() = default;
  explicit Handle(const Json& item)
      : name(item.at("name").get<std::string>()), id(item.value("id", "")), built_by("constructor") {}
  static Handle from_response(const Response<Tag>& record, const Client& c) {
    Handle h;
    h.name = record.name;
    h.id = record.id;
    h.built_by = std::string("from_response(") + Tag::kRecord + ")";
    return h._set_client(c);
  }
  Handle& _set_client(const Client& c) {
    client = &c;
    return *this;
  }
};

struct AgentTag { static constexpr const char* kRecord = "AgentResponse"; };
struct ToolTag { static constexpr const char* kRecord = "ToolResponse"; };
struct McpTag { static constexpr const char* kRecord = "MCPResponse"; };
using Agent = Handle<AgentTag>;
using Tool = Handle<ToolTag>;
using MCP = Handle<McpTag>;

// Offers from_response but is not in the table.
struct CustomAgent : Agent {
  using Agent::Agent;
  CustomAgent& _set_client(const Client& c) {
    Agent::_set_client(c);
    built_by += "+bound";
    return *this;
  }
};

// No from_response at all; built with from_json.
struct Plain {
  std::string name;
  const Client* client = nullptr;
  static Plain from_json(const Json& item) { return Plain{item.at("name").get<std::string>()}; }
  Plain _set_client(const Client& c) {
    Plain copy = *this;
    copy.client = &c;
    copy.name += "!";
    return copy;
  }
};

}  // namespace items_test

namespace client_utils {
template <> struct ResponseRecordOf<items_test::Agent> { using type = items_test::Response<items_test::AgentTag>; };
template <> struct ResponseRecordOf<items_test::Tool> { using type = items_test::Response<items_test::ToolTag>; };
template <> struct ResponseRecordOf<items_test::MCP> { using type = items_test::Response<items_test::McpTag>; };
}  // namespace client_utils

namespace items_test {
namespace {

const Json kItems = Json::array({{{"name", "alpha"}, {"id", "1"}}, {{"name", "beta"}, {"id", "2"}}});

template <class H>
void expect_built(const std::vector<H>& handles, const Client& client, const std::string& built_by) {
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0].name, "alpha");
  EXPECT_EQ(handles[1].name, "beta");
  EXPECT_EQ(handles[1].id, "2");
  for (const auto& h : handles) {
    EXPECT_EQ(h.client, &client);
    EXPECT_EQ(h.built_by, built_by);
  }
}

TEST(CreateModelInstances, TableClassesAreBuiltFromTheirRecords) {
  const Client client{"c"};
  expect_built(client_utils::create_model_instances<Agent>(kItems, client), client, "from_response(AgentResponse)");
  expect_built(client_utils::create_model_instances<Tool>(kItems, client), client, "from_response(ToolResponse)");
  expect_built(client_utils::create_model_instances<MCP>(kItems, client), client, "from_response(MCPResponse)");
}

TEST(CreateModelInstances, OtherClassesAreConstructedAndBound) {
  const Client client{"c"};
  expect_built(client_utils::create_model_instances<CustomAgent>(kItems, client), client, "constructor+bound");
  const auto plain = client_utils::create_model_instances<Plain>(kItems, client);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].name, "alpha!") << "the list holds what _set_client returns";
  EXPECT_EQ(plain[1].client, &client);
}

TEST(CreateModelInstances, EmptyOrNullDataGivesEmptyList) {
  const Client client;
  EXPECT_TRUE(client_utils::create_model_instances<Agent>(Json(nullptr), client).empty());
  EXPECT_TRUE(client_utils::create_model_instances<Agent>(Json::array(), client).empty());
  EXPECT_TRUE(client_utils::create_model_instances<Plain>(Json(nullptr), client).empty());
}

TEST(CreateModelInstances, RejectedItemFailsTheWholeCall) {
  const Client client;
  const Json items = Json::array({{{"name", "ok"}}, {{"id", "no-name"}}});
  EXPECT_THROW(client_utils::create_model_instances<Agent>(items, client), base::RecordValidationError);
  EXPECT_THROW(client_utils::create_model_instances<Plain>(items, client), std::exception);
}

struct Named {
  std::string name;
  friend bool operator==(const Named&, const Named&) = default;
};

TEST(FindByName, ContainmentWithOptionalCase) {
  const std::vector<Named> items{{"Bot"}, {"my-bot-2"}, {"assistant"}};
  EXPECT_EQ(client_utils::find_by_name(items, ""), items);
  EXPECT_EQ(client_utils::find_by_name(items, std::nullopt), items);
  EXPECT_EQ(client_utils::find_by_name(items, "bot"), (std::vector<Named>{{"Bot"}, {"my-bot-2"}}));
  EXPECT_EQ(client_utils::find_by_name(items, "bot", true), (std::vector<Named>{{"my-bot-2"}}));
}

class IdObject : public ObjectView {
 public:
  explicit IdObject(int id) : id_(id) {}
  std::string class_name() const override { return "Agent"; }
  std::optional<Attribute> get_attribute(std::string_view name) const override {
    if (name == "id") return Attribute::of(id_);
    return std::nullopt;
  }

 private:
  int id_;
};

TEST(ExtractIds, NothingForEmptyInputElseOneTextPerItem) {
  EXPECT_EQ(client_utils::extract_ids(std::optional<std::vector<RefItem>>()), std::nullopt);
  EXPECT_EQ(client_utils::extract_ids(std::optional<std::vector<RefItem>>(std::vector<RefItem>{})), std::nullopt);
  EXPECT_EQ(client_utils::extract_ids(Json(nullptr)), std::nullopt);
  EXPECT_EQ(client_utils::extract_ids(Json::array()), std::nullopt);

  const std::vector<RefItem> refs{"a", Json{{"id", 5}}, std::make_shared<IdObject>(7)};
  EXPECT_EQ(client_utils::extract_ids(refs), (std::vector<std::string>{"a", "5", "7"}));
  EXPECT_EQ(client_utils::extract_ids(Json::array({"x", {{"id", "y"}}})), (std::vector<std::string>{"x", "y"}));
}

TEST(AddKwargsToPayload, CopiesAllButExcludedKeys) {
  Json payload = {{"timeout", 5}, {"name", "keep"}, {"other", 1}};
  client_utils::add_kwargs_to_payload(payload, {{"timeout", 30}, {"name", "x"}, {"extra", nullptr}}, {"name"});
  EXPECT_EQ(base::dumps(payload), R"({"timeout": 30, "name": "keep", "other": 1, "extra": null})");

  Json empty = Json::object();
  client_utils::add_kwargs_to_payload(empty, {{"name", "x"}}, {});
  EXPECT_EQ(empty, Json({{"name", "x"}})) << "no key is excluded unless listed";
}

}  // namespace
}  // namespace items_test
}  // namespace rovid_uve
