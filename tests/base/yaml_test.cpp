#include "base/yaml.hpp"

#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

using base::Json;
using base::yaml_dumps;
using base::yaml_loads;

TEST(YamlRead, Yaml11PlainScalars) {
  struct Case {
    const char* text;
    Json expected;
  };
  const Case cases[] = {
      {"yes", true},         {"No", false},        {"ON", true},          {"off", false},
      {"True", true},        {"FALSE", false},     {"y", "y"},            {"~", nullptr},
      {"null", nullptr},     {"Null", nullptr},    {"NULL", nullptr},     {"nul", "nul"},
      {"42", 42},            {"-17", -17},         {"+5", 5},             {"1_000", 1000},
      {"0b101", 5},          {"017", 15},          {"0x1F", 31},          {"1:30", 90},
      {"0", 0},              {"1.5", 1.5},         {"1.0e+3", 1000.0},    {"1e3", "1e3"},
      {"1.", 1.0},           {".5", 0.5},          {"-.inf", -INFINITY},  {"1:30.5", 90.5},
      {"2024-01-31", "2024-01-31"},
      {"2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.100000-05:00"},
      {"2001-12-14 21:59:43.10", "2001-12-14 21:59:43.100000"},
      {"2001-12-15T02:59:43Z", "2001-12-15 02:59:43+00:00"},
      {"2001-1-5 1:02:03", "2001-01-05 01:02:03"},
      {"hello world", "hello world"}, {"=", "="},  {"0o7", "0o7"},        {"1.2.3", "1.2.3"},
      {"18446744073709551615", 18446744073709551615ULL}, {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775808", INT64_MIN}, {"0x1_0000_0000_0000_0000", 18446744073709551616.0},
      {"1:59:59", 7199}, {"-2:0:1", -7201},
  };
  for (const auto& c : cases) {
    const Json got = yaml_loads(std::string("v: ") + c.text + "\n");
    EXPECT_EQ(got["v"], c.expected) << c.text;
    EXPECT_EQ(got["v"].type(), c.expected.type()) << c.text;
  }
  EXPECT_TRUE(std::isnan(yaml_loads("v: .NaN")["v"].get<double>()));
}

TEST(YamlRead, QuotedBlockAndTaggedScalars) {
  const Json got = yaml_loads(
      "a: 'yes'\nb: \"123\"\nc: |\n  x\n  y\nd: !!str 12\ne: !!int \"7\"\nf: !!float 3\n"
      "g: !!null ''\nh: !!bool \"on\"\n");
  EXPECT_EQ(got, Json::parse(R"({"a":"yes","b":"123","c":"x\ny\n","d":"12","e":7,"f":3.0,)"
                             R"("g":null,"h":true})"));
}

TEST(YamlRead, StructureOrderMergeAndKeys) {
  const Json got = yaml_loads(
      "zeta: 1\nalpha:\n  - a\n  - {b: 2}\nbase: &b {x: 1, y: 2}\n"
      "derived:\n  <<: *b\n  y: 3\n  z: 4\n1: int key\ntrue: bool key\nzeta: 9\n");
  EXPECT_EQ(base::dumps(got),
            R"({"zeta": 9, "alpha": ["a", {"b": 2}], "base": {"x": 1, "y": 2}, )"
            R"("derived": {"x": 1, "y": 3, "z": 4}, "1": "int key", "true": "bool key"})");
  // Several merge sources: within one list the earlier source wins; of two
  // merge keys the later one wins; the mapping's own entries win over both.
  const char* sources = "p: &p {a: p, b: p}\nq: &q {a: q, c: q}\nr: &r {a: r, d: r}\n";
  EXPECT_EQ(base::dumps(yaml_loads(std::string(sources) + "m:\n  <<: [*p, *q]\n  d: own\n")["m"]),
            R"({"a": "p", "c": "q", "b": "p", "d": "own"})");
  EXPECT_EQ(base::dumps(yaml_loads(std::string(sources) + "m:\n  <<: *p\n  <<: *r\n")["m"]),
            R"({"a": "r", "b": "p", "d": "r"})");
}

TEST(YamlRead, EmptyDocumentsAndTopLevelScalars) {
  EXPECT_TRUE(yaml_loads("").is_null());
  EXPECT_TRUE(yaml_loads("# only a comment\n\n").is_null());
  EXPECT_TRUE(yaml_loads("---\n").is_null());
  EXPECT_EQ(yaml_loads("- 1\n- two\n"), Json::parse(R"([1, "two"])"));
  EXPECT_EQ(yaml_loads("just text\n"), Json("just text"));
  EXPECT_EQ(yaml_loads("a: 1\r\nb: |\r\n  x\r\n  y\r\n"), Json::parse(R"({"a":1,"b":"x\ny\n"})"));
}

TEST(YamlRead, ErrorsNameSourceAndPosition) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"a: [1, 2\nb: 3\n", "in \"agent.yaml\", line "},
      {"a: 1\n---\nb: 2\n", "expected a single document in the stream"},
      {"a: !custom 1\n", "could not determine a constructor for the tag '!custom'"},
      {"a: !!python/object:os.system x\n", "could not determine a constructor"},
      {"? [1, 2]\n: x\n", "found unhashable key"},
      {"a: &x [*x]\n", "alias"},
      {"a: b\x01" "c\n", "unacceptable character #x0001: special characters are not allowed\n"
                       "  in \"agent.yaml\", position 4"},
      {"é: \x7f\n", "unacceptable character #x007f: special characters are not allowed\n"
                     "  in \"agent.yaml\", position 3"},
  };
  for (const auto& c : cases) {
    try {
      yaml_loads(c.text, "agent.yaml");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::YAMLError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      EXPECT_EQ(dynamic_cast<const base::ValueError*>(&e), nullptr);
    }
  }
  try {
    yaml_loads("a: 1\n  b: 2\n", "x.yaml");
    FAIL();
  } catch (const base::YAMLError& e) {
    EXPECT_NE(std::string(e.what()).find("in \"x.yaml\", line 2, column"), std::string::npos)
        << e.what();
  }
}

// Values that match a type but cannot be built fail the way the value types
// themselves fail, not as YAML errors.
TEST(YamlRead, ImpossibleValuesFailAsTheirTypes) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case value_errors[] = {
      {"d: 2024-13-01\n", "month must be in 1..12"},
      {"d: 2023-02-29\n", "day is out of range for month"},
      {"d: 0000-01-01\n", "year 0 is out of range"},
      {"d: 2001-12-14 25:00:00\n", "hour must be in 0..23"},
      {"d: 2001-12-14 10:60:00\n", "minute must be in 0..59"},
      {"d: !!int abc\n", "invalid literal for int() with base 10: 'abc'"},
      {"d: !!int 0b12\n", "invalid literal for int() with base 2: '12'"},
      {"d: 0b_\n", "invalid literal for int() with base 2: ''"},
      {"d: !!float 0x10\n", "could not convert string to float: '0x10'"},
  };
  for (const auto& c : value_errors) {
    try {
      yaml_loads(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::ValueError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  try {
    yaml_loads("d: !!bool Maybe\n");
    FAIL();
  } catch (const base::KeyError& e) {
    EXPECT_STREQ(e.what(), "'maybe'");
  }
  EXPECT_EQ(yaml_loads("v: !!int 1:18446744073709551615\n")["v"], 18446744073709551675.0);
  EXPECT_EQ(yaml_loads("a: 2024-02-29\nb: !!bool yEs\nc: !!float 1e3\nd: !!int '1:30'\ne: !!float inf\n"),
            (Json{{"a", "2024-02-29"}, {"b", true}, {"c", 1000.0}, {"d", 90}, {"e", INFINITY}}));
}

TEST(YamlRead, AliasExpansionIsBounded) {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c) {
    text += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) text += std::string(i ? ", *" : "*") + prev;
    text += "]\n";
    prev = c;
  }
  EXPECT_THROW(yaml_loads(text), base::YAMLError);
}

TEST(YamlWrite, BlockStyleKeyOrderAndQuoting) {
  const Json value = Json::parse(R"({
    "name": "my-agent", "flag": "yes", "num": "42", "nothing": "null", "empty": "",
    "date": "2024-01-31", "float": 1.5, "big": 1e16, "int": 7, "t": true, "n": null,
    "tags": ["a", "on", {"k": "v", "k2": [1, 2]}, [3, 4]],
    "nested": {"z": 1, "a": {}}, "list0": [], "colon": "a: b", "hash": "x #y",
    "lead": " space", "quote": "it's", "multi": "l1\nl2", "ctrl": "bell\u0007",
    "unicode": "Zoë 🤖", "dash": "-x", "tilde": "~"
  })");
  const std::string text = yaml_dumps(value);
  EXPECT_EQ(text,
            "name: my-agent\nflag: 'yes'\nnum: '42'\nnothing: 'null'\nempty: ''\n"
            "date: '2024-01-31'\nfloat: 1.5\nbig: 1.0e+16\nint: 7\nt: true\nn: null\n"
            "tags:\n- a\n- 'on'\n- k: v\n  k2:\n  - 1\n  - 2\n- - 3\n  - 4\n"
            "nested:\n  z: 1\n  a: {}\nlist0: []\ncolon: 'a: b'\nhash: 'x #y'\n"
            "lead: ' space'\nquote: it's\nmulti: \"l1\\nl2\"\nctrl: \"bell\\x07\"\n"
            "unicode: Zoë 🤖\ndash: '-x'\ntilde: '~'\n");
  EXPECT_EQ(yaml_loads(text), value);
}

TEST(YamlWrite, LiteralBlocksRoundTripExactly) {
  const char* texts[] = {"a\nb",         "a\nb\n",        "a\nb\n\n\n",   "  indented\nx",
                         "\nleading",    "a\n\n  b\n",    "tab\tin\nline", "trailing  \nspaces ",
                         "\n\n",         "x\r\ny",        "#not comment\n- dash\n"};
  for (const char* t : texts) {
    const Json value = {{"name", "n"}, {"instruction", t}, {"after", 1}};
    const std::string text = yaml_dumps(value, {.literal_paths = {"/instruction"}});
    EXPECT_EQ(yaml_loads(text), value) << text;
  }
  const Json value = {{"instruction", "line one\nline two\n"}, {"other", "x\ny"}};
  EXPECT_EQ(yaml_dumps(value, {.literal_paths = {"/instruction"}}),
            "instruction: |\n  line one\n  line two\nother: \"x\\ny\"\n");
  EXPECT_EQ(yaml_dumps(Json{{"instruction", "a\nb"}}, {.literal_paths = {"/instruction"}}),
            "instruction: |-\n  a\n  b\n");
}

TEST(YamlWrite, RoundTripOfAwkwardTexts) {
  const char* texts[] = {"",    "yes", "Off",   "0x1F",  "1_0",    "1:20", ".5",  ".inf", "<<",
                         "=",   "...", "---",   "- a",   "a,b",   "[x]",  "{y}", "@at",  "`b",
                         "%p",  "!t",  "&a",    "*a",    "|",     ">",    "?",   "a:",   "é",
                         "\u2028", "\u0085x", "\xef\xbb\xbf" "bom", "2001-1-5 1:02:03", "1e3"};
  for (const char* t : texts) {
    const Json value = {{t, t}, {"list", {t}}};
    EXPECT_EQ(yaml_loads(yaml_dumps(value)), value) << t << "\n" << yaml_dumps(value);
  }
  for (double d : {0.1, -2.5, 1e-05, 3.0, 1e300, -0.0}) {
    const Json value = {{"d", d}};
    EXPECT_EQ(yaml_loads(yaml_dumps(value)), value) << d;
  }
  const Json long_key = {{std::string(3000, 'k'), {{"nested", std::string(5000, 'v')}}}, {"a\nb", {1}}};
  EXPECT_EQ(yaml_loads(yaml_dumps(long_key)), long_key);
  for (const Json& v : {Json("s"), Json::array({1, Json{{"a", 1}}}), Json{{"x", {{"y", 1}}}}, Json::object()}) {
    const Json doc = {{"before", 1}, {std::string(1200, 'q'), v}, {"after", {{"z", 2}}}};
    EXPECT_EQ(yaml_loads(yaml_dumps(doc)), doc) << yaml_dumps(doc).substr(1200);
    const Json nested = {{"outer", doc}};
    EXPECT_EQ(yaml_loads(yaml_dumps(nested)), nested);
  }
  const Json literal = {{std::string(1200, 'L'), "a\nb"}};
  EXPECT_EQ(yaml_loads(yaml_dumps(literal, {.literal_paths = {"/" + std::string(1200, 'L')}})), literal);
  const Json ints = {{"i", -9223372036854775807LL - 1}, {"u", 18446744073709551615ULL}};
  EXPECT_EQ(yaml_loads(yaml_dumps(ints)), ints);
}

// Random documents built from characters that matter to YAML read back
// exactly, literal blocks included.
TEST(YamlWrite, RandomRoundTrips) {
  const std::vector<std::string> pieces = {
      "a", "Z", "0", "7", ".", ":", ": ", "#", " #", " ", "  ", "-", "- ", "?", "'", "\"", "\\",
      "\t", "\n", "\n\n", "\r", "\x01", "{", "}", "[", "]", ",", "!", "&", "*", "~", "|", ">",
      "%", "@", "`", "é", "🤖", "\u2028", "\u00a0", "yes", "null", "1.5", "0x1", "e", "_", "<<", "="};
  std::mt19937 rng(12345);
  auto text = [&] {
    std::string out;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
    return out;
  };
  std::function<Json(int)> value = [&](int depth) -> Json {
    const unsigned kind = rng() % (depth > 2 ? 5 : 7);
    switch (kind) {
      case 0: return text();
      case 1: return static_cast<int>(rng() % 2000) - 1000;
      case 2: return (static_cast<double>(rng() % 100000) - 50000) / 64.0;
      case 3: return (rng() % 2) == 0;
      case 4: return nullptr;
      case 5: {
        Json obj = Json::object();
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) obj[text()] = value(depth + 1);
        return obj;
      }
      default: {
        Json arr = Json::array();
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) arr.push_back(value(depth + 1));
        return arr;
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    Json doc = Json::object();
    doc["instruction"] = text() + "\n" + text();
    doc[text()] = value(0);
    doc["z"] = value(0);
    const std::string yaml = yaml_dumps(doc, {.literal_paths = {"/instruction"}});
    Json back;
    try {
      back = yaml_loads(yaml);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << yaml;
      break;
    }
    if (back != doc) {
      ADD_FAILURE() << base::dumps(doc) << "\n" << yaml << "\n" << base::dumps(back);
      break;
    }
  }
}

}  // namespace
