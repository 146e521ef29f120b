// MCP configuration and authentication objects: accepted forms and faults.
#include <gtest/gtest.h>

#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/mcp_validators.hpp"

namespace rovid_uve::cli {
namespace {

using base::Json;
using base::loads;

std::string config_error(const Json& config, std::optional<std::string> transport = std::nullopt,
                         std::string_view source = "--config") {
  try {
    validate_mcp_config_structure(config, transport, source);
  } catch (const CommandError& e) {
    return e.message();
  }
  return "<no error>";
}

std::string auth_error(const Json& auth, std::string_view source = "--auth") {
  try {
    validate_mcp_auth_structure(auth, source);
  } catch (const CommandError& e) {
    return e.message();
  }
  return "<no error>";
}

TEST(McpConfigTest, AcceptedConfigComesBackUnchanged) {
  const Json config = loads(R"({"url": "HTTPS://example.com/mcp ", "extra": [1]})");
  EXPECT_EQ(&validate_mcp_config_structure(config), &config);
  EXPECT_EQ(validate_mcp_config_structure(config), loads(R"({"url": "HTTPS://example.com/mcp ", "extra": [1]})"));
}

TEST(McpConfigTest, Faults) {
  const std::string bad_url = "Invalid --config value\n'url' must be an absolute HTTP or HTTPS URL.";
  EXPECT_EQ(config_error(loads("[]")), "Invalid --config value\nExpected a JSON object representing MCP configuration.");
  EXPECT_EQ(config_error(loads("{}")), "Invalid --config value\nMissing required 'url' field with a non-empty string value.");
  EXPECT_EQ(config_error(loads("{}"), ""), "Invalid --config value\nMissing required 'url' field with a non-empty string value.");
  EXPECT_EQ(config_error(loads(R"({"url": "  "})"), "sse", "import file"),
            "Invalid import file value\nMissing required 'url' field with a non-empty string value. Required for "
            "transport 'sse'.");
  EXPECT_EQ(config_error(loads(R"({"url": "ftp://h/x"})")), bad_url);
  EXPECT_EQ(config_error(loads(R"({"url": "http:///path"})")), bad_url);
  EXPECT_EQ(config_error(loads(R"({"url": "localhost:8080"})")), bad_url);
}

TEST(McpAuthTest, NormalisedForms) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "no-auth", "token": "x"})", R"({"type": "no-auth"})"},
      {R"({"type": " bearer-token ", "token": "t ", "headers": {"A": "b"}})", R"({"type": "bearer-token", "token": "t "})"},
      {R"({"type": "bearer-token", "token": " ", "headers": {"A": "b"}})", R"({"type": "bearer-token", "headers": {"A": "b"}})"},
      {R"({"extra": 1, "type": "api-key", "headers": null, "value": "v", "key": "k"})", R"({"type": "api-key", "key": "k", "value": "v"})"},
      {R"({"type": "api-key", "headers": {"X": "1"}, "key": "k"})", R"({"type": "api-key", "headers": {"X": "1"}})"},
      {R"({"type": "custom-header", "headers": {"B": "2", "A": "1"}})", R"({"type": "custom-header", "headers": {"B": "2", "A": "1"}})"},
  };
  for (const auto& [in, out] : cases) {
    const Json result = validate_mcp_auth_structure(loads(in));
    EXPECT_EQ(base::dumps(result), base::dumps(loads(out))) << in;
  }
  EXPECT_EQ(validate_mcp_auth_structure(std::nullopt), Json::object());
}

TEST(McpAuthTest, Faults) {
  const std::string p = "Invalid --auth value\n";
  const std::pair<const char*, std::string> cases[] = {
      {"[]", p + "Expected a JSON object representing MCP authentication."},
      {"{}", p + "Authentication objects must include a non-empty 'type' field."},
      {R"({"type": 3})", p + "Authentication objects must include a non-empty 'type' field."},
      {R"({"type": " Bearer-Token "})", p + "Unsupported authentication type 'Bearer-Token'. Supported types: no-auth, "
                                            "bearer-token, api-key, custom-header"},
      {R"({"type": "bearer-token", "token": 5})",
       p + "bearer-token authentication must provide a non-empty 'headers' object with string keys and values."},
      {R"({"type": "api-key", "headers": {}, "key": "k", "value": "v"})",
       p + "api-key authentication must provide a non-empty 'headers' object with string keys and values."},
      {R"({"type": "api-key", "key": " ", "value": " "})", p + "api-key authentication requires a non-empty 'key'."},
      {R"({"type": "api-key", "key": "k"})", p + "api-key authentication requires a non-empty 'value'."},
      {R"({"type": "custom-header", "headers": {"A": "ok", "B": "  "}})", p + "Header 'B' must have a non-empty string value."},
      {R"({"type": "custom-header", "headers": {"A": 1}})", p + "Header 'A' must have a non-empty string value."},
      {R"({"type": "custom-header", "headers": {" ": "x"}})", p + "Header names must be non-empty strings."},
  };
  for (const auto& [in, message] : cases) EXPECT_EQ(auth_error(loads(in)), message) << in;
  EXPECT_EQ(auth_error(loads("{}"), "import file"),
            "Invalid import file value\nAuthentication objects must include a non-empty 'type' field.");
}

TEST(FormatValidationErrorTest, DetailOnSecondLineOnly) {
  EXPECT_EQ(format_validation_error("P"), "P");
  EXPECT_EQ(format_validation_error("P", ""), "P");
  EXPECT_EQ(format_validation_error("P", "d"), "P\nd");
}

}  // namespace
}  // namespace rovid_uve::cli
