// Programmatic tool calling settings: checks when enabled, the mapping and
// the text form.
#include <gtest/gtest.h>

#include "rovid_uve/exceptions.hpp"
#include "support/golden.hpp"
#include "rovid_uve/ptc.hpp"

namespace {

using base::Json;
using rovid_uve::PTC;
using rovid_uve::PTCOptions;

const std::string kCustomTools =
    "ptc.custom_tools is not supported in the SDK yet. Custom tools are auto-derived from Agent.tools. Per-tool PTC "
    "selection will be added in a future release.";
const std::string kTemplate = "ptc.sandbox_template must be a non-empty string when provided.";
const std::string kAutoBuild = "ptc.auto_build_template must be a bool when provided.";
const std::string kInstall = "ptc.package_install_timeout must be a number (non-bool) when provided.";
const std::string kToolTimeout = "ptc.default_tool_timeout must be a number > 0 when provided.";

TEST(PTC, Checks) {
  struct Case {
    const char* what;
    PTCOptions options;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"defaults, disabled", {}, ""},
      {"disabled ignores everything", {.sandbox_template = "  ", .custom_tools = Json::array({"t"})}, ""},
      {"empty custom tools", {.enabled = true, .custom_tools = Json::array()}, kCustomTools},
      {"custom tools checked first", {.enabled = true, .sandbox_template = "", .custom_tools = Json::array()}, kCustomTools},
      {"blank template", {.enabled = true, .sandbox_template = "   "}, kTemplate},
      {"empty template", {.enabled = true, .sandbox_template = ""}, kTemplate},
      {"template of Unicode blanks", {.enabled = true, .sandbox_template = "\u00a0\u3000"}, kTemplate},
      {"template that is no text", {.enabled = true, .sandbox_template = 5}, ""},
      {"template with blanks", {.enabled = true, .sandbox_template = " tmpl "}, ""},
      {"auto build 1", {.enabled = true, .auto_build_template = 1}, kAutoBuild},
      {"auto build false", {.enabled = true, .auto_build_template = false}, ""},
      {"install timeout true", {.enabled = true, .package_install_timeout = true}, kInstall},
      {"install timeout text", {.enabled = true, .package_install_timeout = "10"}, kInstall},
      {"install timeout -1", {.enabled = true, .package_install_timeout = -1}, ""},
      {"install timeout 0", {.enabled = true, .package_install_timeout = 0}, ""},
      {"tool timeout 0", {.enabled = true, .default_tool_timeout = 0}, kToolTimeout},
      {"tool timeout true", {.enabled = true, .default_tool_timeout = true}, kToolTimeout},
      {"tool timeout -2.5", {.enabled = true, .default_tool_timeout = -2.5}, kToolTimeout},
      {"tool timeout 0.5", {.enabled = true, .default_tool_timeout = 0.5}, ""},
      {"enabled as 1", {.enabled = 1, .auto_build_template = "yes"}, kAutoBuild},
  };
  for (const auto& c : cases) {
    try {
      PTC ptc(c.options);
      EXPECT_EQ(c.error, "") << c.what;
    } catch (const rovid_uve::ValidationError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
    }
  }
}

TEST(PTC, MappingAndTextForm) {
  struct Case {
    PTCOptions options;
    std::string dict;
    std::string text;
  };
  const Case cases[] = {
      {{}, R"({"enabled": false})", "PTC(enabled=False)"},
      {{.sandbox_timeout = 5, .ptc_packages = Json::array()}, R"({"enabled": false})", "PTC(enabled=False)"},
      {{.enabled = true}, R"({"enabled": true, "sandbox_timeout": 120.0})", "PTC(enabled=True)"},
      {{.enabled = true, .ptc_packages = Json::array()}, R"({"enabled": true, "sandbox_timeout": 120.0, "ptc_packages": []})",
       "PTC(enabled=True, ptc_packages=[])"},
      {{.enabled = true, .sandbox_timeout = 120}, R"({"enabled": true, "sandbox_timeout": 120})", "PTC(enabled=True)"},
      {{.enabled = true, .sandbox_timeout = 120.0 + 1e-10}, R"({"enabled": true, "sandbox_timeout": 120.0000000001})",
       "PTC(enabled=True)"},
      {{.enabled = true, .sandbox_timeout = 121}, R"({"enabled": true, "sandbox_timeout": 121})",
       "PTC(enabled=True, sandbox_timeout=121)"},
      {{.enabled = true, .sandbox_template = " tmpl "},
       R"({"enabled": true, "sandbox_timeout": 120.0, "sandbox_template": " tmpl "})",
       "PTC(enabled=True, sandbox_template=' tmpl ')"},
      {{.enabled = true, .sandbox_template = "tmpl-a", .prompt = Json{{"mode", "full"}}},
       R"({"enabled": true, "sandbox_timeout": 120.0, "sandbox_template": "tmpl-a", "prompt": {"mode": "full"}})",
       "PTC(enabled=True, sandbox_template='tmpl-a', prompt={'mode': 'full'})"},
      {{.enabled = true, .default_tool_timeout = 60, .auto_build_template = true, .package_install_timeout = 3600.0,
        .ptc_packages = Json::array({"pandas==2.2.0"})},
       R"({"enabled": true, "sandbox_timeout": 120.0, "default_tool_timeout": 60, "auto_build_template": true, "package_install_timeout": 3600.0, "ptc_packages": ["pandas==2.2.0"]})",
       "PTC(enabled=True, default_tool_timeout=60, auto_build_template=True, package_install_timeout=3600.0, "
       "ptc_packages=['pandas==2.2.0'])"},
  };
  for (const auto& c : cases) {
    PTC ptc(c.options);
    EXPECT_EQ(base::dumps(ptc.to_dict()), c.dict);
    EXPECT_EQ(ptc.str(), c.text);
  }
}

TEST(PTC, PayloadGoldenAndStoredValues) {
  PTC ptc({.enabled = true,
           .sandbox_timeout = 300,
           .default_tool_timeout = 30.5,
           .sandbox_template = "tmpl-a",
           .auto_build_template = false,
           .package_install_timeout = 600,
           .prompt = Json{{"mode", "full"}, {"include_example", true}},
           .ptc_packages = Json::array({"pandas==2.2.0"})});
  zid_test::expect_golden_json("models/ptc_enabled.json", ptc.to_dict());
  EXPECT_EQ(ptc.ptc_packages(), Json::array({"pandas==2.2.0"}));
  // Custom tools never show, and later assignments are not checked again.
  PTC disabled({.custom_tools = Json::array({"x"})});
  EXPECT_EQ(base::dumps(disabled.to_dict()).find("custom"), std::string::npos);
  disabled.enabled = true;
  disabled.sandbox_template = "";
  EXPECT_EQ(base::dumps(disabled.to_dict()), R"({"enabled": true, "sandbox_timeout": 120.0, "sandbox_template": ""})");
  // The same values are refused when they are given enabled at construction.
  EXPECT_THROW(PTC({.enabled = true, .sandbox_template = "", .custom_tools = Json::array({"x"})}),
               rovid_uve::ValidationError);
}

}  // namespace
