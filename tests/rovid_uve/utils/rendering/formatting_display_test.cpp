// Redaction on hostile text, the JSON Web Token shape, output previews,
// icons, the finished test, the main title and header rules.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/detail/formatting_internal.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"

namespace rovid_uve {
namespace {

using base::Json;
const std::string kMask(SECRET_MASK);

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(SecretMaskingShapes, WebTokensFromTheFirstStartOfARun) {
  struct Case {
    std::string text, masked;
  } cases[] = {
      {"eyJa.b.c", kMask},
      {"xeyJa.b.c!", "x" + kMask + "!"},
      {"eyJaeyJb.c.d", kMask},
      {"aeyJ.eyJb.c.d", "aeyJ." + kMask},
      {"eyJ.a.b", "eyJ.a.b"},
      {"eyJa.b", "eyJa.b"},
      {"eyJa..b", "eyJa..b"},
      {"t eyJa.b.c eyJd.e.f", "t " + kMask + " " + kMask},
      {"eyJa.b.c.d", kMask + ".d"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets_in_string(c.text), c.masked) << c.text;
}

// Long texts built to make a backtracking search try every position of a
// long run: each must be masked in one pass over the text.
TEST(SecretMaskingShapes, HostileLongTextsStayCorrect) {
  // Results are compared with == so that a failure does not print them.
  const std::size_t n = 200000;
  const std::string runs = repeat("eyJ", n);
  EXPECT_TRUE(mask_secrets_in_string(runs) == runs);
  EXPECT_TRUE(mask_secrets_in_string(runs + ".a.b") == kMask);
  EXPECT_TRUE(mask_secrets_in_string(runs + ".a") == runs + ".a");
  const std::string prefixes = repeat("sk-", n) + " " + repeat("ghp_", n) + " " + repeat("ya29.", n);
  EXPECT_TRUE(mask_secrets_in_string(prefixes) == repeat("sk-", n) + " " + repeat("ghp_", n) + " " +
                                                      repeat(kMask + ".", n / 2));
  const std::string keys = repeat("key   ", n);
  EXPECT_TRUE(redact_sensitive(keys) == repeat("key=" + kMask + "   ", n));
  const std::string value = "password:" + std::string(n, 'x') + " tail";
  EXPECT_TRUE(redact_sensitive(value) == "password=" + kMask + " tail");
  const std::string colons = repeat("token : ", n);
  EXPECT_TRUE(redact_sensitive(colons) == repeat("token =" + kMask + " : ", n / 2));
  const Json nested = {{"a", {{"b", repeat("eyJ", 1000) + ".x.y"}}}};
  EXPECT_EQ(redact_sensitive(nested), (Json{{"a", {{"b", kMask}}}}));
}

TEST(SecretMaskingParts, KeysRecursionAndDepth) {
  using namespace formatting_detail;
  for (const char* key : {"password_hash", "x-api-key", "ACCESS_TOKEN", "max_tokens", "keywords", "Api_Key"}) {
    EXPECT_TRUE(_is_sensitive_key(key)) << key;
  }
  for (const char* key : {"model", "query", "url", "temperature"}) EXPECT_FALSE(_is_sensitive_key(key)) << key;
  EXPECT_TRUE(_should_recurse_redaction(Json::object()));
  EXPECT_TRUE(_should_recurse_redaction(Json::array()));
  EXPECT_TRUE(_should_recurse_redaction(""));
  EXPECT_FALSE(_should_recurse_redaction(3));
  EXPECT_EQ(_redact_string_content("key: v"), "key=" + kMask);
  Json deep = "x";
  for (int i = 0; i < 300; ++i) deep = Json::array({deep});
  EXPECT_THROW(redact_sensitive(deep), base::ValueError);
  EXPECT_EQ(pretty_args(deep), kMask);
  EXPECT_THROW(redact_sensitive("\xff key=1"), base::ValueError);
}

TEST(OutputPreview, MasksStripsAndBounds) {
  struct Case {
    Json output;
    std::string shown;
  } cases[] = {
      {nullptr, "None"},
      {"", ""},
      {"\n\n  first\nsecond  \n\n", "first second"},
      {"a \\textbf{bold} b", "a  b"},
      {"\\alpha x", "x"},
      {"\\{ \\1", "\\{ \\1"},
      {"C:\\Users\\me\\file", "C:"},
      {"key sk-abcdefghijklmnopqrstuv", "key " + kMask},
      {"password=hunter2", "password=hunter2"},
      {"a\r\nb", "a\r b"},
      {5, "5"},
      {Json{{"a", 1}}, "{'a': 1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty_out(c.output), c.shown) << c.output.dump();
  EXPECT_EQ(pretty_out(std::string(101, 'z')), std::string(97, 'z') + "\u2026");
}

TEST(DisplayIcons, KindsGlyphsAndFinished) {
  EXPECT_EQ(get_step_icon("tool"), ICON_TOOL_STEP);
  EXPECT_EQ(get_step_icon("delegate"), ICON_DELEGATE);
  EXPECT_EQ(get_step_icon("agent"), ICON_AGENT_STEP);
  EXPECT_EQ(get_step_icon("Tool"), "");
  EXPECT_EQ(get_step_icon("thinking"), "");
  EXPECT_EQ(STATUS_GLYPHS().size(), 3u);
  EXPECT_EQ(IMPORTANT_PARAMETER_KEYS.front(), "model");
  EXPECT_EQ(IMPORTANT_PARAMETER_KEYS.back(), "url");
  Step step{.step_id = "s", .kind = "tool", .name = "n"};
  EXPECT_FALSE(is_step_finished(step));
  step.status = "finished";
  EXPECT_TRUE(is_step_finished(step));
  EXPECT_TRUE(is_step_finished(Json{{"status", "finished"}}));
  EXPECT_FALSE(is_step_finished(Json{{"state", "finished"}}));
  EXPECT_FALSE(is_step_finished(Json("finished")));
}

TEST(MainTitle, NameAndMark) {
  int calls = 0;
  const auto spinner = [&calls] {
    ++calls;
    return std::string("\u280b");
  };
  EXPECT_EQ(format_main_title(std::nullopt, true, spinner), "Assistant  \u280b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(format_main_title("  Research \u2014 run ", false, spinner), "Research   run  \u2713");
  EXPECT_EQ(format_main_title("\u2014\u2014", false, spinner), "  \u2713");
  EXPECT_EQ(calls, 1);
}

TEST(HeaderRule, PrintedOncePerNewText) {
  auto console = console::Console::capture(20);
  EXPECT_EQ(print_header_once(*console, "Run [bold]", "", true), "Run [bold]");
  EXPECT_EQ(print_header_once(*console, "Run [bold]", "Run [bold]", true), "Run [bold]");
  EXPECT_EQ(print_header_once(*console, "", "Run [bold]", true), "Run [bold]");
  EXPECT_EQ(console->captured(), "──── Run [bold] ────\n");
  console->clear_captured();
  EXPECT_EQ(print_header_once(*console, "Other", "Run", false), "Other");
  EXPECT_EQ(console->captured(), "");
  EXPECT_EQ(print_header_once(*console, "Plain", "", true, "not-a-style"), "Plain");
  EXPECT_EQ(console->captured(), "Plain\n");
}

}  // namespace
}  // namespace rovid_uve
