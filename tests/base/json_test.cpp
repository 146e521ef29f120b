// The JSON writer against the reference client's json.dumps output.
#include "base/json.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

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

// Escapes at the edges: the short control escapes, and the first and last
// astral characters, written as surrogate pairs when ASCII-only.
Json edges() { return Json::array({"\b\f\r", "\U00010000", "\U0010FFFF"}); }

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
    {"edges", edges, &kDefault, R"(["\b\f\r", "\ud800\udc00", "\udbff\udfff"])"},
    {"edges", edges, &kUnicode, "[\"\\b\\f\\r\", \"\U00010000\", \"\U0010FFFF\"]"},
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

// What the reader makes of a text, written back with the JSON writer.
TEST(JsonReader, ReadsWhatTheReferenceReaderReads) {
  const std::string many_digits(400, '1');
  const struct {
    std::string text, expected;
  } cases[] = {
      {"2e901", "Infinity"},
      {"-2e901", "-Infinity"},
      {"[1e400, -1E+999, 1e-400, -1e-400, 1E5, -0, -0.0]", "[Infinity, -Infinity, 0.0, -0.0, 100000.0, 0, -0.0]"},
      {many_digits, "Infinity"},
      {"-" + many_digits + ".5", "-Infinity"},
      {"[NaN, Infinity, -Infinity]", "[NaN, Infinity, -Infinity]"},
      {"[9223372036854775807, -9223372036854775808, 18446744073709551615]",
       "[9223372036854775807, -9223372036854775808, 18446744073709551615]"},
      // Past 64 bits an integer is the nearest double.
      {"[18446744073709551616, -9223372036854775809]", "[1.8446744073709552e+19, -9.223372036854776e+18]"},
      {R"("\b\f\n\r\t\"\\\/\u0041\u00e9")", R"("\b\f\n\r\t\"\\/A\u00e9")"},
      {R"(["\ud800\udc00", "\udbff\udfff", "\uD83D\uDE00"])", R"(["\ud800\udc00", "\udbff\udfff", "\ud83d\ude00"])"},
      {"{\"a\": 1, \"b\": 2, \"a\": 3}", R"({"a": 3, "b": 2})"},
      {" \t\r\n[1]\r\n ", "[1]"},
      {"\xEF\xBB\xBF{}", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::dumps(base::loads(c.text)), c.expected) << c.text;
  }
  EXPECT_EQ(base::loads(R"(["\ud800\udc00", "\udbff\udfff"])"), Json::array({"\U00010000", "\U0010FFFF"}));
  EXPECT_TRUE(base::loads("18446744073709551615").is_number_unsigned());
  EXPECT_TRUE(base::loads("18446744073709551616").is_number_float());
}

TEST(JsonReader, DescribesFaultsAsTheReferenceReaderDoes) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "Expecting value: line 1 column 1 (char 0)"},
      {" ", "Expecting value: line 1 column 2 (char 1)"},
      {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
      {"{\"a\":}", "Expecting value: line 1 column 6 (char 5)"},
      {"{\"a\":1,}", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
      {"{\"a\":1 \"b\"}", "Expecting ',' delimiter: line 1 column 8 (char 7)"},
      {"{\"a\":1", "Expecting ',' delimiter: line 1 column 7 (char 6)"},
      {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
      {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
      {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
      {"\"a\\x\"", "Invalid \\escape: line 1 column 3 (char 2)"},
      {"\"a\\u12\"", "Invalid \\uXXXX escape: line 1 column 4 (char 3)"},
      {"\"a\\u12g4\"", "Invalid \\uXXXX escape: line 1 column 4 (char 3)"},
      {"\"\x01\"", "Invalid control character at: line 1 column 2 (char 1)"},
      {"01", "Extra data: line 1 column 2 (char 1)"},
      {"1.", "Extra data: line 1 column 2 (char 1)"},
      {"1e+", "Extra data: line 1 column 2 (char 1)"},
      {"-", "Expecting value: line 1 column 1 (char 0)"},
      {"nul", "Expecting value: line 1 column 1 (char 0)"},
      {"NaNa", "Extra data: line 1 column 4 (char 3)"},
      {"[1e400,]", "Expecting value: line 1 column 8 (char 7)"},
      {"[1,\n 2,\n x]", "Expecting value: line 3 column 2 (char 9)"},
      {"\"\xC3\xA9\" x", "Extra data: line 1 column 5 (char 4)"},
      // Text is UTF-8, which cannot hold half a surrogate pair.
      {"\"\\ud800\"", "Unpaired surrogate in \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\udc00\\ud800\"", "Unpaired surrogate in \\uXXXX escape: line 1 column 3 (char 2)"},
  };
  for (const auto& c : cases) {
    try {
      base::loads(c.text);
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const base::JSONDecodeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  EXPECT_THROW(base::loads("[\"\xFF\"]"), base::UnicodeDecodeError);
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\": ";
  return text + "1" + std::string(depth, '}');
}

TEST(JsonReader, BoundsNesting) {
  ASSERT_EQ(base::kMaxJsonDepth, 1000);
  const Json arrays = base::loads(nested_arrays(1000));
  EXPECT_EQ(base::dumps(arrays), nested_arrays(1000));
  EXPECT_EQ(base::py_repr(arrays), nested_arrays(1000));
  EXPECT_EQ(base::dumps(base::loads(nested_objects(1000))), nested_objects(1000));
  const std::string too_deep = "Too deeply nested (more than 1000 levels): line 1 column 1001 (char 1000)";
  for (const std::string& text : {nested_arrays(1001), nested_arrays(20000), "[" + nested_arrays(20000)}) {
    try {
      base::loads(text);
      ADD_FAILURE() << text.size();
    } catch (const base::JSONDecodeError& e) {
      EXPECT_EQ(std::string(e.what()), too_deep);
    }
  }
  try {
    base::loads(nested_objects(20000));
    FAIL();
  } catch (const base::JSONDecodeError& e) {
    EXPECT_EQ(std::string(e.what()), "Too deeply nested (more than 1000 levels): line 1 column 6001 (char 6000)");
  }
}

// Values built by code may nest deeper than any read one: writing them fails
// cleanly, their display form elides the depths, and they are released
// without recursion.
TEST(JsonWriter, DeepValuesBuiltByCode) {
  Json root = Json::array();
  Json* inner = &root;
  for (int i = 0; i < 100000; ++i) {
    inner->push_back(Json::array());
    inner = &inner->back();
  }
  inner->push_back(1);
  try {
    base::dumps(root);
    FAIL();
  } catch (const base::ValueError& e) {
    EXPECT_STREQ(e.what(), "JSON value nested too deeply to write (more than 2000 levels)");
  }
  const std::string repr = base::py_repr(root);
  EXPECT_EQ(repr, std::string(2000, '[') + "[...]" + std::string(2000, ']'));

  Json object = Json::object();
  Json* member = &object;
  for (int i = 0; i < 100000; ++i) member = &(*member)["a"];
  *member = 1;
  EXPECT_THROW(base::dumps(object), base::ValueError);
  std::string expected_repr;
  for (int i = 0; i < 2000; ++i) expected_repr += "{'a': ";
  EXPECT_EQ(base::py_repr(object), expected_repr + "{...}" + std::string(2000, '}'));
}

// ---------------------------------------------------------------------------
// Objects: insertion order and Python dict semantics at every size (small
// objects are searched member by member, larger ones through an index).

std::string key(std::size_t i) { return "key-" + std::to_string(i * 7919 % 100003); }

TEST(JsonObject, KeepsInsertionOrderAndDictSemantics) {
  for (const std::size_t size : {1u, 5u, 11u, 12u, 13u, 40u, 3000u}) {
    Json object = Json::object();
    for (std::size_t i = 0; i < size; ++i) object[key(i)] = i;
    // Re-assigning keeps the position; emplace and insert keep the old value.
    object[key(size / 2)] = "again";
    EXPECT_FALSE(object.emplace(key(0), "ignored").second);
    ASSERT_EQ(object.size(), size) << size;
    std::size_t i = 0;
    for (const auto& [name, value] : object.items()) {
      EXPECT_EQ(name, key(i)) << size;
      EXPECT_EQ(value, i == size / 2 ? Json("again") : Json(i)) << size;
      ++i;
    }
    const Json& view = object;
    for (std::size_t k = 0; k < size; ++k) {
      const std::string name = key(k);
      EXPECT_TRUE(view.contains(name)) << name;
      EXPECT_TRUE(view.contains(std::string_view(name))) << name;
      EXPECT_EQ(view.find(name.c_str()).key(), name);
      EXPECT_EQ(view.count(name), 1u);
    }
    EXPECT_FALSE(view.contains("absent"));
    EXPECT_THROW(view.at("absent"), Json::out_of_range);

    // Erasing shifts the later members up; lookups still find the rest.
    Json copy = object;
    for (std::size_t k = 0; k < size; k += 3) EXPECT_EQ(copy.erase(key(k)), 1u);
    EXPECT_EQ(copy.erase("absent"), 0u);
    if (copy.size() > 1) copy.erase(copy.begin());
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < size; ++k)
      if (k % 3 != 0) expected.push_back(key(k));
    if (!expected.empty()) expected.erase(expected.begin());
    std::vector<std::string> names;
    for (const auto& [name, value] : copy.items()) names.push_back(name);
    EXPECT_EQ(names, expected) << size;
    for (std::size_t k = 0; k < size; ++k) {
      const bool kept = std::find(expected.begin(), expected.end(), key(k)) != expected.end();
      EXPECT_EQ(copy.contains(key(k)), kept) << size << " " << k;
    }
    copy["new"] = 1;
    EXPECT_EQ(copy.items().begin().key(), expected.empty() ? "new" : expected.front());
    EXPECT_EQ((--copy.end()).key(), "new");
    EXPECT_TRUE(copy.contains("new"));
    // The original is untouched, and a moved-to object keeps its index.
    EXPECT_EQ(object.size(), size);
    Json moved = std::move(object);
    EXPECT_TRUE(moved.contains(key(size - 1)));
    EXPECT_EQ(moved[key(size / 2)], "again");
  }
}

TEST(JsonObject, UpdateAndConversionsKeepOrder) {
  Json object = Json::object();
  for (int i = 0; i < 20; ++i) object["k" + std::to_string(i)] = i;
  object.update(Json{{"k3", "x"}, {"z", true}});
  EXPECT_EQ(object["k3"], "x");
  EXPECT_EQ((--object.end()).key(), "z");
  EXPECT_EQ(object.size(), 21u);
  const std::map<std::string, int> sorted{{"b", 1}, {"a", 2}};
  EXPECT_EQ(base::dumps(Json(sorted)), R"({"a": 2, "b": 1})");
  // A value read with many members is found by name.
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) text += (i ? ", \"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
  const Json read = base::loads(text + ", \"m17\": \"last\"}");
  EXPECT_EQ(read.size(), 5000u);
  EXPECT_EQ(read.at("m4999"), 4999);
  EXPECT_EQ(read.at("m17"), "last");
  EXPECT_EQ(std::next(read.begin(), 17).key(), "m17");
}

}  // namespace
