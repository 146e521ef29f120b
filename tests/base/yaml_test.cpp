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
      {"hello world", "hello world"}, {"0o7", "0o7"},        {"1.2.3", "1.2.3"},
      {"On", true},          {"Off", false},       {"OFF", false},        {"1.0e3", "1.0e3"},
      {"1:75", "1:75"},      {"1:5:75", "1:5:75"}, {"1_:30", 90},         {"0b", "0b"},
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
            R"("derived": {"x": 1, "y": 3, "z": 4}, "1": "bool key"})");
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

// The YAML error of a text that must not load, or an empty text when it loads.
std::string yaml_error(const std::string& text, const char* source = "<unicode string>") {
  try {
    yaml_loads(text, source);
  } catch (const base::YAMLError& e) {
    return e.what();
  }
  return {};
}

TEST(YamlRead, BlockScalarsEscapesAndLineBreaks) {
  struct Case {
    std::string text;
    Json expected;
  };
  const Case cases[] = {
      // Chomping: keep, strip and clip, literal and folded.
      {"a: >+\n  x\n\n\nb: 1\n", Json{{"a", "x\n\n\n"}, {"b", 1}}},
      {"a: >+\n  x\n  y\n", Json{{"a", "x y\n"}}},
      {"a: |+\n  x\n\n", Json{{"a", "x\n\n"}}},
      {"a: >-\n  x\n\n  y\n\n", Json{{"a", "x\ny"}}},
      {"a: >\n  x\n\n", Json{{"a", "x\n"}}},
      // Escapes of the next line, no-break space and the two separators.
      {"a: \"\\N\\_\\L\\P\"\n", Json{{"a", "\u0085\u00a0\u2028\u2029"}}},
      {"a: \"x\\_y\"\n", Json{{"a", "x\u00a0y"}}},
      {"a: \"\\x41\\u00e9\\U0001F600\\/\\e\"\n", Json{{"a", "A\u00e9\U0001F600/\x1b"}}},
      // Next line, line and paragraph separators break lines like a line feed.
      {"a: 1\u0085b: 2\n", Json{{"a", 1}, {"b", 2}}},
      {"a: 1\u2028b: 2\n", Json{{"a", 1}, {"b", 2}}},
      {"- a\u2029- b\n", Json{"a", "b"}},
      {"a: |\n  x\u0085  y\n", Json{{"a", "x\ny\n"}}},
      {"a: |\n  x\u2028  y\n", Json{{"a", "x\u2028y\n"}}},
      {"a: 'x\u2029\u2029  y'\n", Json{{"a", "x\u2029\u2029y"}}},
      {"a: 'x\u0085\u0085  y'\n", Json{{"a", "x\ny"}}},
      // Tabs are taken inside quoted texts, block texts and comments.
      {"a: 'x\ty'\nb: \"\tz\"\n", Json{{"a", "x\ty"}, {"b", "\tz"}}},
      {"a: |  # header\tcomment\n  x\ty\nb: 1 #\tc\n#\t\n", Json{{"a", "x\ty\n"}, {"b", 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yaml_loads(c.text), c.expected) << c.text;
  }
}

TEST(YamlRead, MalformedDocumentsAreRefused) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      // A line without ":" inside a block mapping.
      {"a: 1\nb\nc: 2\n", "could not find expected ':'\n  in \"<unicode string>\", line 3, column 1"},
      {"a:\n  x: 1\n  y\n", "could not find expected ':'"},
      // Unclosed quotes, even with a line break after them.
      {"a: 'abc\n", "found unexpected end of stream"},
      {"a: \"abc\n", "found unexpected end of stream"},
      {"a: 'abc\nb: 1\n", "found unexpected end of stream"},
      // Empty flow entries.
      {"[1,,2]\n", "did not find expected node content"},
      {"{: a}\n", "did not find expected node content"},
      {"{a: 1,, b: 2}\n", "did not find expected node content"},
      // Tabs as separators or indentation.
      {"a:\tb\n", "found character '\\t' that cannot start any token\n  in \"<unicode string>\", line 1, column 3"},
      {"a: b\tc\n", "found character '\\t' that cannot start any token\n  in \"<unicode string>\", line 1, column 5"},
      {"a: 1\t# c\n", "found character '\\t' that cannot start any token"},
      {"a: 1\t\n", "found character '\\t' that cannot start any token"},
      {"[1,\t2]\n", "found character '\\t' that cannot start any token"},
      {"a: |\t\n  x\n", "found character '\\t' that cannot start any token"},
      {"x: &a\t1\n", "found character '\\t' that cannot start any token"},
      {"a: 1 \t@x\n", "found character '\\t' that cannot start any token\n  in \"<unicode string>\", line 1, column 6"},
      {"-\tx\n", "found character"},
      {"a:\n\tb: 1\n", "found character"},
      // "=" and "<<" resolve to types that have no value of their own.
      {"a: =\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:value'\n"
                 "  in \"<unicode string>\", line 1, column 4"},
      {"- =\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:value'"},
      {"a: <<\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:merge'"},
      {"- <<\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:merge'"},
      {"a: !!merge x\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:merge'"},
      // Anchors are unique within a document; aliases name one of them.
      {"a: &x 1\nb: &x 2\n", "found duplicate anchor 'x'; first occurrence\n"
                             "  in \"<unicode string>\", line 1, column 4\nsecond occurrence\n"
                             "  in \"<unicode string>\", line 2, column 4"},
      {"&a [&a 1]\n", "found duplicate anchor 'a'"},
      {"a: *y\n", "found undefined alias 'y'\n  in \"<unicode string>\", line 1, column 4"},
      // A document end marker with no document before it.
      {"...\n", "did not find expected node content"},
      {"... # end\n", "did not find expected node content"},
      // Merge keys take mappings only.
      {"m: {<<: 5}\n", "while constructing a mapping\n  in \"<unicode string>\", line 1, column 4\n"
                       "expected a mapping or list of mappings for merging, but found scalar"},
      {"m: {<<: [{a: 1}, [2]]}\n", "expected a mapping for merging, but found sequence"},
      // Collections where scalars are expected and the reverse.
      {"a: !!str [1]\n", "expected a scalar node, but found sequence"},
      {"a: !!int {b: 1}\n", "expected a scalar node, but found mapping"},
      {"a: !!seq x\n", "expected a sequence node, but found scalar"},
      {"a: !!map [1]\n", "expected a mapping node, but found sequence"},
      {"? !!map x\n: 1\n", "found unhashable key"},
      {"a: !!binary aGk=\n", "could not determine a constructor for the tag 'tag:yaml.org,2002:binary'"},
      // A second document, with the places of both.
      {"a: 1\n---\nb: 2\n", "expected a single document in the stream\n"
                            "  in \"<unicode string>\", line 1, column 1\nbut found another document\n"
                            "  in \"<unicode string>\", line 2, column 1"},
  };
  for (const auto& c : cases) {
    const std::string error = yaml_error(c.text);
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << "\n" << error;
  }
  // Documents that end cleanly with "..." still load.
  EXPECT_EQ(yaml_loads("a\n...\n"), Json("a"));
  EXPECT_EQ(yaml_loads("--- a\n...\n...\n"), Json("a"));
}

// A document is read whole before its values are made, so a syntax error
// anywhere is reported before a bad value, and values are checked mapping
// by mapping, level by level.
TEST(YamlRead, ErrorsComeInTheOrderOfASafeLoader) {
  EXPECT_NE(yaml_error("a: !!int abc\nb: [\n").find("did not find expected node content"), std::string::npos);
  EXPECT_NE(yaml_error("a: !!int abc\nb: &x 1\nc: &x 2\n").find("found duplicate anchor"), std::string::npos);
  EXPECT_NE(yaml_error("a: !!int abc\n---\n").find("expected a single document"), std::string::npos);
  EXPECT_NE(yaml_error("a: !!int abc\nb: c\td\n").find("found character '\\t'"), std::string::npos);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case value_errors[] = {
      // The outer mapping's own value before the nested one's.
      {"a: {b: !!int x}\nc: !!int y\n", "invalid literal for int() with base 10: 'y'"},
      {"a: [!!int x, !!int y]\n", "invalid literal for int() with base 10: 'x'"},
      // Merge keys are applied before the entries are made.
      {"{a: !!int x, <<: {b: !!int y}}\n", "invalid literal for int() with base 10: 'y'"},
      // The zone of a date-time is made before the date-time itself.
      {"a: 2001-13-14 10:00:00 +25:00\n",
       "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), "
       "not datetime.timedelta(days=1, seconds=3600)."},
      {"a: 2001-12-14 10:00:00 -24:00\n",
       "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), "
       "not datetime.timedelta(days=-1)."},
      {"a: !!timestamp 2001-12-14 10:00:00 -25:00\n",
       "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), "
       "not datetime.timedelta(days=-2, seconds=82800)."},
  };
  for (const auto& c : value_errors) {
    try {
      yaml_loads(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::ValueError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(YamlRead, TaggedScalarsAsTheSafeConstructorsMakeThem) {
  struct Case {
    const char* text;
    Json expected;
  };
  const Case cases[] = {
      // !!int reads its text as int() would, after the sign and prefixes.
      {"!!int 0o17", 15},        {"!!int 0O17", 15},          {"!!int 017", 15},
      {"!!int '-0x1F'", -31},    {"!!int 0x-1", -1},          {"!!int 0b-101", -5},
      {"!!int ' 12 '", 12},      {"!!int '+-5'", -5},         {"!!int '- 5'", -5},         {"!!int --5", 5},
      {"!!int 1_000", 1000},     {"!!int 1:75", 135},         {"!!int 1:-5", 55},
      {"!!int '1: 30'", 90},     {"!!int 00", 0},             {"!!int 0x_f", 15},
      {"!!int \"\\u0661\\u0662\"", 12},                       {"!!int \"7\\u2003\"", 7},
      {"!!int 99999999999999999999", 99999999999999999999.0},
      // !!float likewise reads float()'s spellings.
      {"!!float ' 1.5 '", 1.5},  {"!!float 1e3", 1000.0},     {"!!float -Infinity", -INFINITY},
      {"!!float 1_0", 10.0},     {"!!float 1:30", 90.0},      {"!!float '5.'", 5.0},
      // !!timestamp takes one-digit months and days without a time too.
      {"!!timestamp 2001-1-1", "2001-01-01"},
      {"!!timestamp 2001-1-1 1:02:03", "2001-01-01 01:02:03"},
      {"!!timestamp '2001-12-14 21:59:43.1234567 +5'", "2001-12-14 21:59:43.123456+05:00"},
      {"!!timestamp 2001-12-14T21:59:43-00:00", "2001-12-14 21:59:43+00:00"},
      {"!!timestamp 2001-12-14 21:59:43 +05:75", "2001-12-14 21:59:43+06:15"},
      // The non-specific tag leaves a scalar to the type rules.
      {"! 12", 12},              {"! yes", true},             {"! '1.5'", 1.5},
      {"! text", "text"},        {"! [1]", Json::array({1})}, {"! {a: ~}", Json{{"a", nullptr}}},
      {"!<tag:yaml.org,2002:int> '3'", 3},
      {"!!str 12", "12"},        {"!!null x", nullptr},       {"!!bool On", true},
  };
  for (const auto& c : cases) {
    const Json got = yaml_loads(std::string("v: ") + c.text + "\n")["v"];
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(got.type(), c.expected.type()) << c.text;
  }
  // Texts the constructors cannot read fail as the readers fail.
  struct Failure {
    const char* text;
    const char* type;
    const char* message;
  };
  const Failure failures[] = {
      {"!!int 0o", "ValueError", "invalid literal for int() with base 8: '0o'"},
      {"!!int 0B1", "ValueError", "invalid literal for int() with base 8: '0B1'"},
      {"!!int 08", "ValueError", "invalid literal for int() with base 8: '08'"},
      {"!!int '5 5'", "ValueError", "invalid literal for int() with base 10: '5 5'"},
      {"!!int ''", "IndexError", "string index out of range"},
      {"!!int '-'", "IndexError", "string index out of range"},
      {"!!float ''", "IndexError", "string index out of range"},
      {"!!float 1e", "ValueError", "could not convert string to float: '1e'"},
      {"!!bool ''", "KeyError", "''"},
      {"!!timestamp 2001-1", "AttributeError", "'NoneType' object has no attribute 'groupdict'"},
      {"!!timestamp 2001-02-30", "ValueError", "day is out of range for month"},
  };
  for (const auto& f : failures) {
    try {
      yaml_loads(std::string("v: ") + f.text + "\n");
      ADD_FAILURE() << "no error for " << f.text;
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.type_name(), f.type) << f.text;
      EXPECT_STREQ(e.what(), f.message) << f.text;
    }
  }
  const std::string long_digits(300, 'z');
  try {
    yaml_loads("v: !!int " + long_digits + "\n");
    FAIL();
  } catch (const base::ValueError& e) {
    // The text in the message is cut to 200 characters of its quoted form.
    EXPECT_EQ(std::string(e.what()), "invalid literal for int() with base 10: '" + std::string(199, 'z'));
  }
}

TEST(YamlRead, MergeAndValueKeys) {
  // "!!merge" makes any key a merge key; "=" as a key is plain text.
  EXPECT_EQ(base::dumps(yaml_loads("b: &b {x: 1}\nc: {!!merge foo: *b, y: 2}\n=: 3\n")),
            R"({"b": {"x": 1}, "c": {"x": 1, "y": 2}, "=": 3})");
  EXPECT_EQ(base::dumps(yaml_loads("'<<': 1\n\"=\": 2\n")), R"({"<<": 1, "=": 2})");
  EXPECT_EQ(base::dumps(yaml_loads("? !!merge [k]\n: {x: 1}\ny: 2\n")), R"({"x": 1, "y": 2})");
  // Merged mappings bring their own merges along.
  EXPECT_EQ(base::dumps(yaml_loads("a: &a {x: 1}\nb: &b {<<: *a, y: 2}\nc: {<<: *b, z: 3}\n")["c"]),
            R"({"x": 1, "y": 2, "z": 3})");
}

TEST(YamlRead, EqualKeysCollapseIntoTheFirst) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{1: a, 1.0: b, true: c}", R"({"1": "c"})"},
      {"{true: a, 1: b}", R"({"true": "b"})"},
      {"{1.0: a, yes: b, 0x1: c, 0b1: d, 0o1: e}", R"({"1.0": "d", "0o1": "e"})"},
      {"{0: a, false: b, 0.0: c, -0.0: d, off: e}", R"({"0": "e"})"},
      {"{null: a, ~: b, '': c, !!null '': d}", R"({"null": "d", "": "c"})"},
      {"{2.5: a, 2.50: b, 1:30: c, 90: d, 1:30.0: e}", R"({"2.5": "b", "90": "e"})"},
      {"{a: 1, b: 2, a: 3}", R"({"a": 3, "b": 2})"},
      // The same instant in two zones is one key.
      {"{2001-12-15T02:59:43Z: a, 2001-12-14 21:59:43-05:00: b, 2001-12-14 21:59:43: c}",
       R"({"2001-12-15 02:59:43+00:00": "b", "2001-12-14 21:59:43": "c"})"},
      // Merged keys count too.
      {"{<<: {1: a, x: b}, true: c}", R"({"1": "c", "x": "b"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::dumps(yaml_loads(c.text)), c.expected) << c.text;
  }
}

TEST(YamlRead, InvalidUtf8IsRefused) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a: b\xff\n", "'utf-8' codec can't decode byte #xff: invalid start byte\n  in \"cfg.yaml\", position 4"},
      {"a: \xc3\n", "'utf-8' codec can't decode byte #xc3: invalid continuation byte\n  in \"cfg.yaml\", position 3"},
      {"a: \xe2\x82", "'utf-8' codec can't decode byte #xe2: unexpected end of data\n  in \"cfg.yaml\", position 3"},
      {"\xed\xa0\x80: 1\n", "'utf-8' codec can't decode byte #xed: invalid continuation byte\n  in \"cfg.yaml\", position 0"},
  };
  for (const auto& c : cases) {
    try {
      yaml_loads(c.text, "cfg.yaml");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::YAMLError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(YamlRead, AliasExpansionIsBoundedBySize) {
  // A 4 KB text whose aliases would copy a 4,000-character text 100,000 times.
  std::string text = "a: &a '" + std::string(4000, 'x') + "'\n";
  text += "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n";
  text += "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n";
  text += "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n";
  text += "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n";
  text += "f: [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n";
  ASSERT_LT(text.size(), 4500u);
  EXPECT_NE(yaml_error(text).find("document too large: with its aliases expanded it holds more than 64 MiB of text"),
            std::string::npos);
  // Copies within the bound load.
  const std::string small = "a: &a '" + std::string(4000, 'x') + "'\nb: [*a, *a, *a]\n";
  EXPECT_EQ(yaml_loads(small)["b"][2].get<std::string>().size(), 4000u);
  // Nesting through aliases counts as nesting.
  std::string deep = "a0: &a0 [[[[[[[[[[1]]]]]]]]]]\n";
  for (int i = 1; i < 250; ++i) {
    deep += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [[[[[[[[[*a" + std::to_string(i - 1) + "]]]]]]]]]\n";
  }
  EXPECT_NE(yaml_error(deep).find("nesting too deep"), std::string::npos);
  // A node that holds itself cannot be read.
  EXPECT_NE(yaml_error("a: &x [*x]\n").find("found recursive alias 'x'"), std::string::npos);
  EXPECT_NE(yaml_error("x: &a {<<: *a}\n").find("found recursive alias 'a'"), std::string::npos);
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

TEST(YamlWrite, AsciiOnlyEscapesTextOutsideAscii) {
  const Json value = {{"name", "Zoë 🤖"}, {"plain", "abc"}, {"é", {{"k", "ü\nx"}}}, {"quote", "it's"}};
  const std::string text = yaml_dumps(value, {.ascii_only = true});
  EXPECT_EQ(text,
            "name: \"Zo\\xEB \\U0001F916\"\nplain: abc\n\"\\xE9\":\n  k: \"\\xFC\\nx\"\nquote: it's\n");
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  EXPECT_EQ(yaml_loads(text), value);
}

TEST(YamlWrite, RoundTripOfAwkwardTexts) {
  const char* texts[] = {"",    "yes", "Off",   "0x1F",  "1_0",    "1:20", ".5",  ".inf", "<<",
                         "=",   "...", "---",   "- a",   "a,b",   "[x]",  "{y}", "@at",  "`b",
                         "%p",  "!t",  "&a",    "*a",    "|",     ">",    "?",   "a:",   "é",
                         "\u2028", "\u0085x", "\uFEFFbom", "2001-1-5 1:02:03", "1e3"};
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
