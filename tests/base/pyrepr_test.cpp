#include "base/pyrepr.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;

TEST(PyRepr, QuoteChoiceAndEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"name", "'name'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"tab\tnl\n\x01 é \u200b 😀 \u0085", "'tab\\tnl\\n\\x01 é \\u200b 😀 \\x85'"},
      {"back\\slash", "'back\\\\slash'"},
      {"", "''"},
      {std::string("bad\xff", 4), "'bad\\xff'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::py_repr(in), out) << in;
}

TEST(PyRepr, DynamicValues) {
  const Json v = Json::parse(R"({"detail": "x", "n": [1, 2.5, true, false, null], "e": {}})");
  EXPECT_EQ(base::py_repr(v), "{'detail': 'x', 'n': [1, 2.5, True, False, None], 'e': {}}");
  EXPECT_EQ(base::py_str(Json("plain")), "plain");
  EXPECT_EQ(base::py_str(Json(30)), "30");
  EXPECT_EQ(base::py_str(Json(30.0)), "30.0");
  EXPECT_EQ(base::py_str(Json(nullptr)), "None");
}

TEST(PyRepr, FloatText) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},       {1e-05, "1e-05"},    {1e16, "1e+16"},   {1e15, "1000000000000000.0"},
      {-0.0, "-0.0"},     {0.1 + 0.2, "0.30000000000000004"}, {0.0001, "0.0001"},
      {123.456, "123.456"}, {-2.5e-7, "-2.5e-07"}, {1.5e300, "1.5e+300"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::py_float_repr(in), out);
}

TEST(PyRepr, Truthiness) {
  for (const char* text : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) {
    EXPECT_FALSE(base::py_truthy(base::loads(text))) << text;
  }
  for (const char* text : {"true", "1", "-1", "0.5", "\"false\"", "[0]", "{\"a\": null}"}) {
    EXPECT_TRUE(base::py_truthy(base::loads(text))) << text;
  }
}

TEST(PyRepr, TypeNames) {
  EXPECT_EQ(base::py_type_name(Json(nullptr)), "NoneType");
  EXPECT_EQ(base::py_type_name(Json(1)), "int");
  EXPECT_EQ(base::py_type_name(Json(1.5)), "float");
  EXPECT_EQ(base::py_type_name(Json::array()), "list");
  EXPECT_EQ(base::py_type_name(Json::object()), "dict");
}

TEST(PercentFormat, Conversions) {
  EXPECT_EQ(base::percent_format("%5s|%-5s|%05d|%.2f|%r|%x|%+d|%e|%g",
                                 {"ab", "cd", 42, 3.14159, "q", 255, 7, 12345.678, 0.00001234}),
            "   ab|cd   |00042|3.14|'q'|ff|+7|1.234568e+04|1.234e-05");
  EXPECT_EQ(base::percent_format("%.2fms took %s", {1.005, "x"}), "1.00ms took x");
  EXPECT_EQ(base::percent_format("100%% %s", {nullptr}), "100% None");
  EXPECT_EQ(base::percent_format("%(name)s=%(n)d", {Json{{"name", "a"}, {"n", 3}}}), "a=3");
  EXPECT_EQ(base::percent_format("%d", {2.9}), "2");
  EXPECT_EQ(base::percent_format("%s", {true}), "True");
  EXPECT_EQ(base::percent_format("%a|%r", {"é☕😀", "é"}), "'\\xe9\\u2615\\U0001f600'|'é'");
}

TEST(PercentFormat, Errors) {
  EXPECT_THROW(base::percent_format("%s %s", {"a"}), base::TypeError);
  EXPECT_THROW(base::percent_format("%s", {"a", "b"}), base::TypeError);
  EXPECT_THROW(base::percent_format("%d", {"a"}), base::TypeError);
  // %d, %i and %u truncate floats; %x, %X and %o take integers only.
  const std::pair<const char*, base::Json> type_errors[] = {
      {"%x format: an integer is required, not float", 2.5},
      {"%o format: an integer is required, not str", "a"},
      {"%u format: a real number is required, not str", "a"},
      {"%d format: a real number is required, not NoneType", nullptr},
  };
  for (const auto& [message, arg] : type_errors) {
    const std::string format = std::string(message).substr(0, 2);
    EXPECT_THAT(([&format, &value = arg] { base::percent_format(format, {value}); }),
                ThrowsMessage<base::TypeError>(StrEq(message))) << format;
  }
  EXPECT_EQ(base::percent_format("%u|%i|%X|%o", {2.9, -2.9, 255, 8}), "2|-2|FF|10");
  EXPECT_THAT([&] { base::percent_format("%z", {1}); },
              ThrowsMessage<base::ValueError>(StrEq("unsupported format character 'z' (0x7a) at index 1")));
}

}  // namespace
