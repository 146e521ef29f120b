#include "rovid_uve/client/validators.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "rovid_uve/agents/agent.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/tools.hpp"
#include "rovid_uve/exceptions.hpp"
#include "support/loopback_server.hpp"

namespace {

using base::Json;
using rovid_uve::AmbiguousResourceError;
using rovid_uve::NotFoundError;
using rovid_uve::ResourceReference;
using rovid_uve::ResourceValidator;
using rovid_uve::Tool;
using rovid_uve::UuidValue;
using rovid_uve::ValidationError;
using zid_test::Reply;
using zid_test::envelope;
using Ids = std::vector<std::string>;

constexpr const char* kUuid = "123e4567-e89b-12d3-a456-426614174000";

Json tool(const std::string& id, const std::string& name) { return {{"id", id}, {"name", name}}; }

// The error's cause, rethrown as what it is.
template <class E>
bool cause_is(const base::Exception& error) {
  try {
    std::rethrow_exception(error.cause());
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

class ValidatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
  zid_test::LoopbackServer server_;
  rovid_uve::BaseClientOptions options() {
    return {.api_url = server_.url(), .api_key = "k", .load_env = false, .timing = zid_test::fake_timing(clock_)};
  }
  rovid_uve::ToolClient tools_{options()};

  void platform_tools(const Json& list) { server_.on("GET", "/tools/", Reply::json(envelope(list))); }
};

TEST_F(ValidatorTest, EmptyListsNeedNoCall) {
  EXPECT_TRUE(ResourceValidator::extract_tool_ids({}, tools_).empty());
  ResourceValidator::validate_tools_exist({}, tools_);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ValidatorTest, UuidTextsAndValuesAreIdsWithoutALookUp) {
  const std::vector<ResourceReference> refs = {
      "123E4567-E89B-12D3-A456-426614174000", "{123e4567-e89b-12d3-a456-426614174000}",
      "123e4567e89b12d3a456426614174000", "urn:uuid:123e4567-e89b-12d3-a456-426614174000",
      UuidValue::parse("{123E4567E89B12D3A456426614174000}")};
  EXPECT_EQ(ResourceValidator::extract_tool_ids(refs, tools_),
            (Ids{"123E4567-E89B-12D3-A456-426614174000", "{123e4567-e89b-12d3-a456-426614174000}",
                 "123e4567e89b12d3a456426614174000", "urn:uuid:123e4567-e89b-12d3-a456-426614174000", kUuid}));
  EXPECT_EQ(server_.request_count(), 0u);
  // One digit short: a name, looked up.
  platform_tools(Json::array({tool("t1", "123e4567e89b12d3a45642661417400")}));
  EXPECT_EQ(ResourceValidator::extract_tool_ids({"123e4567e89b12d3a45642661417400"}, tools_), (Ids{"t1"}));
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(ValidatorTest, ObjectsGiveTheirIdOrAreLookedUpByName) {
  platform_tools(Json::array({tool("t-web", "My-Web-Tool")}));
  auto deployed = std::make_shared<Tool>("anything");
  deployed->id = "given-id";
  auto empty_id = std::make_shared<Tool>("x");
  empty_id->id = "";
  auto undeployed = std::make_shared<Tool>("web");
  EXPECT_EQ(ResourceValidator::extract_tool_ids({deployed, empty_id, undeployed, "web", deployed}, tools_),
            (Ids{"given-id", "", "t-web", "t-web", "given-id"}));
  EXPECT_EQ(server_.request_count(), 2u);  // one find per name
  for (const auto& request : server_.requests()) EXPECT_EQ(request.target, "/tools/");
}

TEST_F(ValidatorTest, AmbiguousNamesFailWithEveryIdInOrder) {
  platform_tools(Json::array({tool("id-1", "search"), tool("id-2", "web-search")}));
  try {
    ResourceValidator::extract_tool_ids({"search"}, tools_);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(),
              "Failed to resolve tool name 'search' to ID: Multiple tools found with name 'search': ['id-1', 'id-2']");
    EXPECT_TRUE(cause_is<AmbiguousResourceError>(error));
    EXPECT_EQ(error.status_code(), std::nullopt);
  }
  // The empty name matches everything: ambiguous here, resolved with one tool.
  EXPECT_THROW(ResourceValidator::extract_tool_ids({""}, tools_), ValidationError);
  platform_tools(Json::array({tool("only", "alone")}));
  EXPECT_EQ(ResourceValidator::extract_tool_ids({""}, tools_), (Ids{"only"}));
}

TEST_F(ValidatorTest, PerReferenceStepsRaiseTheirOwnKinds) {
  platform_tools(Json::array({tool("a", "x1"), tool("b", "x2")}));
  ResourceValidator validator;
  rovid_uve::validators_detail::ToolLookupOf<rovid_uve::ToolClient> lookup(tools_);
  EXPECT_THROW(validator.process_single_tool("x", lookup), AmbiguousResourceError);
  try {
    validator.process_single_tool("nothing", lookup);
    FAIL() << "no error";
  } catch (const NotFoundError& error) {
    EXPECT_EQ(error.message(), "Tool not found: nothing");
  }
  try {
    validator.process_single_tool(ResourceReference(Json{{"id", "x"}}), lookup);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(), "Invalid tool reference: {'id': 'x'} - must have 'id' or 'name' attribute");
  }
}

TEST_F(ValidatorTest, ListFailuresNameTheItemByItsDisplayName) {
  platform_tools(Json::array());
  struct Case {
    ResourceReference item;
    std::string message;
  };
  // An object whose name is null and whose id is null.
  class Nameless : public rovid_uve::ObjectView {
   public:
    std::string class_name() const override { return "Nameless"; }
    std::optional<rovid_uve::Attribute> get_attribute(std::string_view name) const override {
      if (name == "id" || name == "name") return rovid_uve::Attribute::of(nullptr);
      return std::nullopt;
    }
  };
  const std::vector<Case> cases = {
      {ResourceReference(Json{{"id", "x"}}),
       "Failed to resolve tool name '{'id': 'x'}' to ID: Invalid tool reference: {'id': 'x'} - must have 'id' or "
       "'name' attribute"},
      {std::make_shared<Nameless>(),
       "Failed to resolve tool name 'None' to ID: Invalid tool reference: <Nameless object> - must have 'id' or "
       "'name' attribute"},
      {std::make_shared<Tool>("ghost"), "Failed to resolve tool name 'ghost' to ID: Tool not found: ghost"},
      {ResourceReference(Json(7)),
       "Failed to resolve tool name '7' to ID: Invalid tool reference: 7 - must have 'id' or 'name' attribute"},
  };
  for (const auto& c : cases) {
    try {
      ResourceValidator::extract_tool_ids({kUuid, c.item}, tools_);
      FAIL() << c.message;
    } catch (const ValidationError& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_TRUE(error.cause() != nullptr);
    }
  }
}

TEST_F(ValidatorTest, ClientFailuresBecomeTheCauseOfTheListError) {
  rovid_uve::ToolClient offline({.api_url = "http://127.0.0.1:1", .api_key = "k", .timeout = 0.5, .load_env = false,
                                 .timing = zid_test::fake_timing(clock_)});
  try {
    ResourceValidator::extract_tool_ids({"calc"}, offline);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message().rfind("Failed to resolve tool name 'calc' to ID: ", 0), 0u) << error.message();
    EXPECT_TRUE(cause_is<rovid_uve::APIError>(error));
  }
}

TEST_F(ValidatorTest, ExistenceChecksTurnNotFoundIntoValidationAndPassOtherErrors) {
  server_.on("GET", "/tools/t1", Reply::json(envelope(tool("t1", "a"))));
  server_.on("GET", "/tools/gone", Reply::json({{"detail", "no"}}, 404));
  server_.on("GET", "/tools/secret", Reply::json({{"detail", "bad key"}}, 401));
  ResourceValidator::validate_tools_exist({"t1", "t1"}, tools_);
  EXPECT_EQ(server_.request_count(), 2u);
  try {
    ResourceValidator::validate_tools_exist({"t1", "gone", "t1"}, tools_);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(), "Tool not found: gone");
    EXPECT_TRUE(cause_is<NotFoundError>(error));
  }
  EXPECT_THROW(ResourceValidator::validate_tools_exist({"secret"}, tools_), rovid_uve::AuthenticationError);
}

TEST_F(ValidatorTest, TheAgentSideUsesTheAgentClient) {
  rovid_uve::AgentClient agents(options());
  server_.on("GET", "/agents/",
             Reply::json(envelope(Json::array({{{"id", "a1"}, {"name", "research-helper"}, {"instruction", "i"}},
                                               {{"id", "a2"}, {"name", "Research"}, {"instruction", "i"}}}))));
  server_.on("GET", "/agents/a1", Reply::json(envelope({{"id", "a1"}, {"name", "x"}, {"instruction", "i"}})));
  server_.on("GET", "/agents/bad", Reply::json({{"detail", "invalid id"}}, 422));
  auto agent = std::make_shared<rovid_uve::Agent>("helper", "do things");
  agent->id = "a9";
  EXPECT_EQ(ResourceValidator::extract_agent_ids({agent, kUuid}, agents), (Ids{"a9", kUuid}));
  try {
    ResourceValidator::extract_agent_ids({"research"}, agents);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(),
              "Failed to resolve agent name 'research' to ID: Multiple agents found with name 'research': ['a1', 'a2']");
  }
  ResourceValidator::validate_agents_exist({"a1"}, agents);
  try {
    ResourceValidator::validate_agents_exist({"bad"}, agents);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(), "Agent not found: bad");
  }
  try {
    ResourceValidator::extract_agent_ids({"nobody"}, agents);
    FAIL() << "no error";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.message(), "Failed to resolve agent name 'nobody' to ID: Agent not found: nobody");
  }
}

// A subclass's own step is what the list operations run.
class FixedValidator : public ResourceValidator {
 public:
  std::string process_tool_string(const std::string& text, rovid_uve::ToolLookup&) override { return "fixed:" + text; }
  inline static std::set<std::string> RESERVED_NAMES = {"mine"};
};

TEST_F(ValidatorTest, SubclassStepsAndReservedNames) {
  EXPECT_EQ(ResourceValidator::extract_tool_ids<FixedValidator>({"a", "b"}, tools_), (Ids{"fixed:a", "fixed:b"}));
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(ResourceValidator::is_reserved_name("research-agent"));
  EXPECT_TRUE(ResourceValidator::is_reserved_name("github-agent"));
  EXPECT_TRUE(ResourceValidator::is_reserved_name("aws-pricing-filter-generator-agent"));
  EXPECT_FALSE(ResourceValidator::is_reserved_name("Research-Agent"));
  EXPECT_FALSE(ResourceValidator::is_reserved_name("research-agent "));
  EXPECT_TRUE(ResourceValidator::is_reserved_name<FixedValidator>("mine"));
  ResourceValidator::RESERVED_NAMES.insert("added");
  EXPECT_TRUE(ResourceValidator::is_reserved_name("added"));
  ResourceValidator::RESERVED_NAMES.erase("added");
}

TEST(UuidValueTest, ParsesStandardFormsIntoTheCanonicalOne) {
  EXPECT_EQ(UuidValue::parse("urn:uuid:123E4567E89B12D3A456426614174000").str(), kUuid);
  EXPECT_THROW(UuidValue::parse("123e4567"), base::ValueError);
}

}  // namespace
