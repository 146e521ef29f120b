#include "rovid_uve/utils/serialization.hpp"
#include "rovid_uve/utils/detail/serialization_internal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/utils/fake_objects.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

namespace fs = std::filesystem;
using base::Json;

const fs::path kData = fs::path(ZID_TEST_DATA_DIR) / "resources";

class ResourceFiles : public ::testing::Test {
 protected:
  fs::path put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string bytes(const fs::path& p) { return base::fs::read_file(p); }

  zid_test::TempDir tmp_{"zid-serialization"};
  fs::path dir = tmp_.path();
};

// An agent definition in export form, with the awkward parts a file must
// keep: non-ASCII text, texts that look like other types, a multi-line
// instruction and nested settings.
Json sample_agent() {
  return Json::parse(R"({
    "name": "support-agent",
    "description": "Answers questions for Zoë's team",
    "instruction": "You are a support agent.\n\nAlways:\n  - be brief\n  - cite sources\n",
    "model": "openai/gpt-4o-mini",
    "timeout": 300,
    "tools": ["3f0e6a52-1c1b-4a4e-9c39-8a4f1e7b2d10", "web-search"],
    "agents": [],
    "metadata": {"owner": "yes", "version": "1.10", "since": "2024-05-01", "empty": null},
    "agent_config": {
      "memory": "mem0",
      "temperature": 0.2,
      "filesystem": {"enabled": true, "env": {"MODE": "off", "NOTE": "line one\nline two"}}
    }
  })");
}

TEST_F(ResourceFiles, GoldenJsonExport) {
  const fs::path out = dir / "agent.json";
  rovid_uve::write_resource_export(out, sample_agent());
  EXPECT_EQ(bytes(out), bytes(kData / "agent_export.json"));
  EXPECT_EQ(bytes(out).back(), '}');
  EXPECT_EQ(rovid_uve::load_resource_from_file(out), sample_agent());
}

TEST_F(ResourceFiles, GoldenYamlExport) {
  const fs::path out = dir / "agent.yaml";
  const Json data = sample_agent();
  rovid_uve::write_resource_export(out, data, "json");
  EXPECT_EQ(bytes(out), bytes(kData / "agent_export.yaml"));
  EXPECT_NE(bytes(out).find("instruction: |\n  You are a support agent.\n\n  Always:\n    - be brief\n"),
            std::string::npos);
  EXPECT_EQ(bytes(out).back(), '\n');
  EXPECT_EQ(rovid_uve::load_resource_from_file(out), data);
  EXPECT_EQ(data, sample_agent());  // the caller's mapping is unchanged
}

TEST_F(ResourceFiles, InstructionFormsOnReading) {
  struct Case {
    std::string yaml;
    std::string expected;  // dumps of the result
  };
  const Case cases[] = {
      {"name: a\ninstruction_lines:\n- A\n- B\n", R"({"name": "a", "instruction": "A\n\nB"})"},
      {"instruction: old\nname: a\ninstruction_lines: [A, B]\n",
       R"({"instruction": "A\n\nB", "name": "a"})"},
      {"instruction_lines: []\n", R"({"instruction": ""})"},
      {"instruction_lines: just text\ninstruction: keep\n",
       R"({"instruction_lines": "just text", "instruction": "keep"})"},
      {"instruction:\n- P1\n- P2\nx: 1\n", R"({"instruction": "P1\n\nP2", "x": 1})"},
      {"- instruction_lines: [A]\n", R"([{"instruction_lines": ["A"]}])"},
      {"plain text\n", R"("plain text")"},
      {"", "null"},
      {"# comment only\n", "null"},
  };
  for (const auto& c : cases) {
    const fs::path p = put("in.yaml", c.yaml);
    EXPECT_EQ(base::dumps(rovid_uve::read_yaml(p)), c.expected) << c.yaml;
  }
  const fs::path j = put("in.json", R"({"instruction_lines": ["A", "B"]})");
  EXPECT_EQ(base::dumps(rovid_uve::read_json(j)), R"({"instruction_lines": ["A", "B"]})");
  const fs::path bad = put("bad.yaml", "instruction_lines: [A, 2]\n");
  EXPECT_THAT([&] { rovid_uve::read_yaml(bad); },
              ThrowsMessage<base::TypeError>(StrEq("sequence item 1: expected str instance, int found")));
  const fs::path crlf = put("crlf.yml", "instruction: |\r\n  a\r\n  b\r\nname: x\r\n");
  EXPECT_EQ(rovid_uve::load_resource_from_file(crlf)["instruction"], "a\nb\n");
}

TEST_F(ResourceFiles, YamlWritingRules) {
  struct Case {
    Json data;
    std::string expected;
  };
  const Case cases[] = {
      {{{"instruction", "one line"}}, "instruction: one line\n"},
      {{{"instruction", "a\nb"}, {"description", "c\nd"}}, "instruction: |-\n  a\n  b\ndescription: \"c\\nd\"\n"},
      {{{"instruction", ""}}, "instruction: ''\n"},
      {{{"instruction", nullptr}}, "instruction: null\n"},
      {{{"nested", {{"instruction", "a\nb"}}}}, "nested:\n  instruction: \"a\\nb\"\n"},
      {{{"instruction", 5}}, "instruction: '5'\n"},
      {{{"name", "Zoë"}, {"a", 1}}, "name: Zoë\na: 1\n"},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / "out.yaml";
    rovid_uve::write_yaml(p, c.data);
    EXPECT_EQ(bytes(p), c.expected);
  }
  rovid_uve::write_json(dir / "out.json", Json{{"name", "Zoë 🤖"}, {"b", 1}});
  EXPECT_EQ(bytes(dir / "out.json"), "{\n  \"name\": \"Zo\\u00eb \\ud83e\\udd16\",\n  \"b\": 1\n}");
}

TEST_F(ResourceFiles, FormatChoice) {
  const Json data = {{"name", "x"}};
  struct Case {
    std::string file;
    std::string format;
    bool yaml;
  };
  const Case cases[] = {
      {"a.txt", "YAML", true}, {"b.txt", "yml", false}, {"c.yml", "json", true},
      {"d.out", "xml", false}, {"noext", "json", false}, {"e.YAML", "json", true},
  };
  for (const auto& c : cases) {
    rovid_uve::write_resource_export(dir / c.file, data, c.format);
    EXPECT_EQ(bytes(dir / c.file), c.yaml ? "name: x\n" : "{\n  \"name\": \"x\"\n}") << c.file;
  }
  EXPECT_EQ(rovid_uve::path_suffix("agent.tar.json"), ".json");
  EXPECT_EQ(rovid_uve::path_suffix(".yaml"), "");
  EXPECT_EQ(rovid_uve::path_suffix("dir.d/file"), "");
  EXPECT_EQ(rovid_uve::path_suffix("file."), "");
}

TEST_F(ResourceFiles, LoadingByExtension) {
  const fs::path yml = put("x.YML", "a: yes\n");
  EXPECT_EQ(rovid_uve::load_resource_from_file(yml), (Json{{"a", true}}));
  const fs::path js = put("x.Json", R"({"a": "yes"})");
  EXPECT_EQ(rovid_uve::load_resource_from_file(js), (Json{{"a", "yes"}}));
  const std::pair<std::string, std::string> unsupported[] = {
      {"missing.txt", ".txt"}, {"noext", ""}, {".yaml", ""}};
  for (const auto& [name, suffix] : unsupported) {
    try {
      rovid_uve::load_resource_from_file(dir / name);
      FAIL() << name;
    } catch (const base::ValueError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Unsupported file format: " + suffix + ". Only JSON and YAML files are supported.");
    }
  }
}

TEST_F(ResourceFiles, ReadErrors) {
  EXPECT_THROW(rovid_uve::read_json(dir / "absent.json"), base::FileNotFoundError);
  EXPECT_THROW(rovid_uve::read_yaml(dir / "absent.yaml"), base::FileNotFoundError);
  EXPECT_THROW(rovid_uve::read_json(dir), base::IsADirectoryError);
  struct Case {
    std::string name, bytes, message;
  };
  const Case json_cases[] = {
      {"empty.json", "", "Expecting value: line 1 column 1 (char 0)"},
      {"trail.json", "{\"a\": 1} x", "Extra data: line 1 column 10 (char 9)"},
      {"colon.json", "{\n  \"é\" 1}", "Expecting ':' delimiter: line 2 column 7 (char 8)"},
      {"bom.json", "\xEF\xBB\xBF{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
  };
  for (const auto& c : json_cases) {
    EXPECT_THAT([&] { rovid_uve::read_json(put(c.name, c.bytes)); },
                ThrowsMessage<rovid_uve::JSONDecodeError>(StrEq(c.message))) << c.name;
  }
  EXPECT_THAT([&] { rovid_uve::read_yaml(put("bytes.yaml", "a: \xff\n")); },
              ThrowsMessage<base::UnicodeDecodeError>(
                  StrEq("'utf-8' codec can't decode byte 0xff in position 3: invalid start byte")));
  const fs::path bad = put("bad.yaml", "name: x\n  - broken: [\n");
  try {
    rovid_uve::read_yaml(bad);
    FAIL();
  } catch (const base::YAMLError& e) {
    EXPECT_NE(std::string(e.what()).find("in \"" + bad.string() + "\", line "), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(rovid_uve::read_yaml(put("two.yaml", "a: 1\n---\nb: 2\n")), base::YAMLError);
}

TEST_F(ResourceFiles, WritesAreAtomic) {
  EXPECT_THROW(rovid_uve::write_json(dir / "no" / "such" / "x.json", Json::object()),
               base::FileNotFoundError);
  EXPECT_FALSE(fs::exists(dir / "no"));
  const fs::path target = put("keep.json", "{\"old\": true}");
  ::chmod(target.c_str(), 0600);
  rovid_uve::write_json(target, Json{{"mode", "kept"}});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  put("keep.json", "{\"old\": true}");
  ::chmod(dir.c_str(), 0500);
  if (::access(dir.c_str(), W_OK) != 0) {  // not when running as root
    EXPECT_THROW(rovid_uve::write_yaml(target, Json{{"new", 1}}), base::OSError);
    EXPECT_EQ(bytes(target), "{\"old\": true}");
  }
  ::chmod(dir.c_str(), 0700);
  // A failed replacement leaves no temporary file behind.
  fs::create_directories(dir / "adir" / "inner");
  EXPECT_THROW(rovid_uve::write_yaml(dir / "adir", Json{{"new", 1}}), base::IsADirectoryError);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST_F(ResourceFiles, WritesGoThroughSymbolicLinks) {
  const fs::path target = put("real.json", "{}");
  fs::create_symlink("real.json", dir / "link.json");
  rovid_uve::write_resource_export(dir / "link.json", Json{{"name", "x"}});
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(bytes(target), "{\n  \"name\": \"x\"\n}");
  fs::create_symlink(dir / "sub" / "made.yaml", dir / "dangling.yaml");
  fs::create_directories(dir / "sub");
  rovid_uve::write_resource_export(dir / "dangling.yaml", Json{{"name", "y"}});
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.yaml"));
  EXPECT_EQ(bytes(dir / "sub" / "made.yaml"), "name: y\n");
}

TEST_F(ResourceFiles, JsonConstantsReadBack) {
  const Json data = {{"a", std::numeric_limits<double>::infinity()}, {"b", "NaN"},
                     {"c", {-std::numeric_limits<double>::infinity(), 1.5}}};
  rovid_uve::write_json(dir / "c.json", data);
  const Json back = rovid_uve::read_json(dir / "c.json");
  EXPECT_EQ(back, data);
  rovid_uve::write_json(dir / "n.json", Json{{"x", std::nan("")}});
  EXPECT_TRUE(std::isnan(rovid_uve::read_json(dir / "n.json")["x"].get<double>()));
  EXPECT_THROW(rovid_uve::read_json(put("bad.json", "{\"a\": NaNa}")), rovid_uve::JSONDecodeError);
  // Numbers beyond a double's range read as infinities, not as a failure.
  const Json huge = rovid_uve::read_json(put("huge.json", "{\"a\": [1e400, -1E+999, 1e-400, 2], \"s\": \"1e400\"}"));
  EXPECT_EQ(base::dumps(huge), R"({"a": [Infinity, -Infinity, 0.0, 2], "s": "1e400"})");
  EXPECT_THROW(rovid_uve::read_json(put("huge-bad.json", "[1e400,]")), rovid_uve::JSONDecodeError);
}

TEST_F(ResourceFiles, HostileJsonFailsCleanly) {
  // Nesting past the reader's bound is a decode error, not a crash.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_THAT([&] { rovid_uve::read_json(put("deep.json", deep)); },
              ThrowsMessage<rovid_uve::JSONDecodeError>(
                  StrEq("Too deeply nested (more than 1000 levels): line 1 column 1001 (char 1000)")));
  // Far past a double's range, at any depth, in an object with repeated keys.
  const Json read = rovid_uve::read_json(put("far.json", R"({"a": [{"x": 2e901}], "b": -2e901, "a": 1})"));
  EXPECT_EQ(base::dumps(read), R"({"a": 1, "b": -Infinity})");
  EXPECT_EQ(rovid_uve::validate_json_string("[2e901]"), Json::array({std::numeric_limits<double>::infinity()}));
  EXPECT_THROW(rovid_uve::validate_json_string(deep), base::ValueError);
}

TEST(ValidateJsonString, ValuesAndErrors) {
  EXPECT_EQ(rovid_uve::validate_json_string("[1, 2]"), Json::array({1, 2}));
  EXPECT_EQ(rovid_uve::validate_json_string("\"x\""), Json("x"));
  try {
    rovid_uve::validate_json_string("");
    FAIL();
  } catch (const base::ValueError& e) {
    EXPECT_STREQ(e.what(), "Invalid JSON: Expecting value: line 1 column 1 (char 0)");
    EXPECT_TRUE(e.cause());
  }
}

// ---------------------------------------------------------------------------
// Export collection

TEST(ExportCollection, MapperMethodsInOrder) {
  auto r = zid_test::make("Tool");
  r->method("model_dump", []() -> Json { throw base::RuntimeError("boom"); });
  r->method("to_dict", [] { return Json{{"name", "t"}, {"id", "x"}, {"created_at", 1}}; });
  EXPECT_EQ(rovid_uve::collect_attributes_for_export(*r), (Json{{"name", "t"}}));

  auto list_dump = zid_test::make();
  list_dump->method("model_dump", [] { return Json::array({1}); });
  list_dump->method("dict", [] { return Json{{"b", 2}, {"a", nullptr}}; });
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(*list_dump)), R"({"b": 2, "a": null})");

  auto failing_read = zid_test::make();
  failing_read->failing("model_dump");
  EXPECT_THROW(rovid_uve::collect_attributes_for_export(*failing_read), base::RuntimeError);
}

TEST(ExportCollection, PlainMappingAndNumbers) {
  const Json resource = Json::parse(
      R"({"id": "1", "name": "n", "created_at": "t", "_hidden": 1, "json": {}, "updated_at": 2, "z": null})");
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(resource)), R"({"name": "n", "z": null})");
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(Json(5))),
            R"({"denominator": 1, "imag": 0, "numerator": 5, "real": 5})");
  EXPECT_EQ(rovid_uve::collect_attributes_for_export(Json("text")), Json::object());
}

TEST(ExportCollection, StoredAttributesAndFallbacks) {
  auto stored = zid_test::make();
  stored->stored({{"name", rovid_uve::Attribute::of("s")},
                  {"_client", rovid_uve::Attribute::of("c")},
                  {"helper", rovid_uve::Attribute::method([] { return Json(); })}});
  stored->attr("computed", "not exported");
  EXPECT_EQ(rovid_uve::collect_attributes_for_export(*stored), (Json{{"name", "s"}}));

  auto declared = zid_test::make();
  declared->fields = {"name", "kind"};
  declared->slots = {"name"};
  declared->listing = {"other"};
  declared->attr("name", "d").failing("kind");
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(*declared)),
            R"({"name": "d", "kind": null})");
  EXPECT_EQ(rovid_uve::_iter_public_attribute_names(*declared),
            (std::vector<std::string>{"name", "kind"}));

  auto listed = zid_test::make();
  listed->listing = {"__class__", "_private", "label", "save", "run"};
  listed->attr("label", "L").attr("_private", 1).attr("save", 2).method("run", [] { return Json(); });
  EXPECT_EQ(rovid_uve::_iter_public_attribute_names(*listed),
            (std::vector<std::string>{"_private", "label", "save", "run"}));
  EXPECT_EQ(rovid_uve::collect_attributes_for_export(*listed), (Json{{"label", "L"}}));
}

TEST(ExportCollection, AgentCleaning) {
  const Json dump = Json::parse(R"({"id": "a1", "name": "agent", "timeout": 60,
    "agent_config": {"timeout_seconds": 300, "filesystem": {"secret_env": {"K": "***"}, "root": "/w"}},
    "created_at": "t"})");
  auto agent = zid_test::make("Agent");
  agent->method("model_dump", [dump] { return dump; });
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(*agent)),
            R"({"name": "agent", "timeout": 300, "agent_config": {"filesystem": {"root": "/w"}}})");

  auto no_timeout = zid_test::make("Agent");
  no_timeout->method("model_dump", [] {
    return Json::parse(R"({"agent_config": {"timeout_seconds": 30, "memory": "m"}, "name": "x"})");
  });
  EXPECT_EQ(base::dumps(rovid_uve::collect_attributes_for_export(*no_timeout)),
            R"({"agent_config": {"memory": "m"}, "name": "x", "timeout": 30})");

  const Json null_timeout = Json::parse(R"({"agent_config": {"timeout_seconds": null}})");
  EXPECT_EQ(base::dumps(rovid_uve::_clean_agent_export_data(null_timeout)), R"({"agent_config": {}})");

  auto sub = zid_test::make("MyAgent");
  sub->method("model_dump", [dump] { return dump; });
  EXPECT_EQ(rovid_uve::collect_attributes_for_export(*sub)["agent_config"]["timeout_seconds"], 300);
}

TEST(ExportCollection, StripEmptyFields) {
  const Json data = Json::parse(
      R"({"a": null, "b": {}, "c": {"x": null}, "d": [], "e": "", "f": 0, "g": false, "h": [null]})");
  EXPECT_EQ(base::dumps(rovid_uve::strip_empty_fields(data)), R"({"d": [], "e": "", "f": 0, "g": false, "h": [null]})");
  EXPECT_EQ(rovid_uve::strip_empty_fields(Json("x")), Json("x"));
  EXPECT_EQ(rovid_uve::strip_empty_fields(Json::array({nullptr})), Json::array({nullptr}));
}

TEST(ExportCollection, McpPayload) {
  struct Call {
    Json auth;
    bool prompt;
    std::string placeholder;
  };
  std::vector<Call> calls;
  auto previous = rovid_uve::set_prepare_authentication_export(
      [&](const Json& auth, bool prompt, const std::string& placeholder, console::Console*) {
        calls.push_back({auth, prompt, placeholder});
        if (auth["type"] == "custom-header") return Json{{"type", "custom-header"}, {"headers", Json::object()}};
        if (auth["type"] == "none") return Json::object();
        return Json{{"type", auth["type"]}, {"token", placeholder}};
      });
  const Json dump = Json::parse(R"({"id": "m1", "name": "mcp", "transport": "http",
    "config": {"url": "https://x.example.com", "extra": null}, "metadata": {},
    "authentication": {"type": "bearer-token", "token": "***"}, "_client": "c"})");
  EXPECT_EQ(base::dumps(rovid_uve::build_mcp_export_payload(dump, {.prompt_for_secrets = false})),
            R"({"id": "m1", "name": "mcp", "transport": "http", "config": {"url": "https://x.example.com"}, )"
            R"("authentication": {"type": "bearer-token", "token": "<INSERT VALUE>"}})");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].auth["token"], "***");

  Json custom = dump;
  custom["authentication"] = {{"type", "custom-header"}};
  EXPECT_EQ(rovid_uve::build_mcp_export_payload(custom, {.placeholder = "P"})["authentication"],
            (Json{{"type", "custom-header"}}));
  Json none = dump;
  none["authentication"] = {{"type", "none"}};
  EXPECT_FALSE(rovid_uve::build_mcp_export_payload(none, {}).contains("authentication"));

  rovid_uve::set_prepare_authentication_export(nullptr);
  EXPECT_THROW(rovid_uve::build_mcp_export_payload(dump, {}), base::ImportError);
  rovid_uve::set_prepare_authentication_export(previous);
}

}  // namespace
