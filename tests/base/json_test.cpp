// The JSON writer against the reference client's json.dumps output.
#include "base/json.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "base/errors.hpp"

namespace {

using base::DumpOptions;
using base::Json;

Json floats() {
  return Json::array({1.0, 1e-05, 1e+16, 1e15, -0.0, 0.1 + 0.2, 123456789012345678.0, 1.5e-10,
                      0.0001, 2.5, 1e22, 5e-324, 1.7976931348623157e308});
}

Json text() {
  Json v = Json::object();
  v["é"] = "naïve ☕";
  v["astral"] = "😀 𝄞";
  v["ctl"] = std::string("\x00\x1f\x7f\n\t\"\\/", 8);
  return v;
}

Json nested() {
  return Json::parse(R"({"a": [], "b": {}, "c": [[], {}], "d": [1, {"x": null, "y": true}]})");
}

const DumpOptions kDefault{};
const DumpOptions kIndent{.indent = 2};
const DumpOptions kCompactSorted{.item_separator = ",", .key_separator = ":", .sort_keys = true};
const DumpOptions kUnicode{.ensure_ascii = false};
const DumpOptions kIndentUnicode{.indent = 2, .ensure_ascii = false};

struct Case {
  const char* name;
  Json (*value)();
  const DumpOptions* options;
  std::string expected;
};

const Case kCases[] = {
    {"floats", floats, &kDefault,
     "[1.0, 1e-05, 1e+16, 1000000000000000.0, -0.0, 0.30000000000000004, 1.2345678901234568e+17, "
     "1.5e-10, 0.0001, 2.5, 1e+22, 5e-324, 1.7976931348623157e+308]"},
    {"floats", floats, &kIndent,
     "[\n  1.0,\n  1e-05,\n  1e+16,\n  1000000000000000.0,\n  -0.0,\n  0.30000000000000004,\n  "
     "1.2345678901234568e+17,\n  1.5e-10,\n  0.0001,\n  2.5,\n  1e+22,\n  5e-324,\n  "
     "1.7976931348623157e+308\n]"},
    {"text", text, &kDefault,
     R"({"\u00e9": "na\u00efve \u2615", "astral": "\ud83d\ude00 \ud834\udd1e", "ctl": "\u0000\u001f\u007f\n\t\"\\/"})"},
    {"text", text, &kIndent,
     "{\n  \"\\u00e9\": \"na\\u00efve \\u2615\",\n  \"astral\": \"\\ud83d\\ude00 \\ud834\\udd1e\",\n  "
     "\"ctl\": \"\\u0000\\u001f\\u007f\\n\\t\\\"\\\\/\"\n}"},
    {"text", text, &kCompactSorted,
     R"({"astral":"\ud83d\ude00 \ud834\udd1e","ctl":"\u0000\u001f\u007f\n\t\"\\/","\u00e9":"na\u00efve \u2615"})"},
    {"text", text, &kUnicode,
     "{\"é\": \"naïve ☕\", \"astral\": \"😀 𝄞\", \"ctl\": \"\\u0000\\u001f\x7f\\n\\t\\\"\\\\/\"}"},
    {"nested", nested, &kDefault, R"({"a": [], "b": {}, "c": [[], {}], "d": [1, {"x": null, "y": true}]})"},
    {"nested", nested, &kIndentUnicode,
     "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    [],\n    {}\n  ],\n  \"d\": [\n    1,\n    {\n"
     "      \"x\": null,\n      \"y\": true\n    }\n  ]\n}"},
    {"nested", nested, &kCompactSorted, R"({"a":[],"b":{},"c":[[],{}],"d":[1,{"x":null,"y":true}]})"},
};

TEST(JsonWriter, MatchesReferenceOutput) {
  for (const auto& c : kCases) {
    EXPECT_EQ(base::dumps(c.value(), *c.options), c.expected) << c.name;
  }
}

TEST(JsonWriter, KeepsInsertionOrderUnlessSorted) {
  Json v = Json::object();
  v["z"] = 1;
  v["a"] = 2;
  EXPECT_EQ(base::dumps(v), R"({"z": 1, "a": 2})");
  EXPECT_EQ(base::dumps(v, {.sort_keys = true}), R"({"a": 2, "z": 1})");
  EXPECT_EQ(base::dumps_canonical(v), R"({"a":2,"z":1})");
}

TEST(JsonWriter, NonFiniteFloats) {
  const Json v = Json::array({std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::nan("")});
  EXPECT_EQ(base::dumps(v), "[Infinity, -Infinity, NaN]");
  EXPECT_THROW(base::dumps(v, {.allow_nan = false}), base::ValueError);
}

TEST(JsonWriter, IndentZeroBreaksLinesWithoutIndentation) {
  EXPECT_EQ(base::dumps(Json::array({1, 2}), {.indent = 0}), "[\n1,\n2\n]");
}

TEST(JsonReader, KeepsMemberOrderAndReportsPosition) {
  const Json v = base::loads(R"({"b": 1, "a": [true, null]})");
  EXPECT_EQ(v.begin().key(), "b");
  try {
    base::loads("{\n  \"a\": ,\n}");
    FAIL() << "no error";
  } catch (const base::ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2 column"), std::string::npos) << e.what();
  }
}

}  // namespace
