#include "rovid_uve/utils/rendering/formatting.hpp"

#include <gtest/gtest.h>

namespace rovid_uve {
namespace {

using base::Json;
const std::string kMask(SECRET_MASK);

TEST(SecretMasking, Values) {
  const Json input = {{"password", {{"nested", "x"}}},
                      {"max_tokens", 5},
                      {"model", "gpt sk-abcdefghijklmnopqrstuvwxyz"},
                      {"n", nullptr},
                      {"list", {"token=abc", 3, {{"api_key", 1}}}},
                      {"empty", Json::object()}};
  const Json expected = {{"password", kMask},
                         {"max_tokens", kMask},
                         {"model", "gpt " + kMask},
                         {"n", nullptr},
                         {"list", {"token=" + kMask, 3, {{"api_key", kMask}}}},
                         {"empty", Json::object()}};
  EXPECT_EQ(redact_sensitive(input), expected);
  EXPECT_EQ(redact_sensitive(5), 5);
}

TEST(SecretMasking, Texts) {
  struct Case {
    std::string text, masked;
  } cases[] = {
      {"sk-abcdefghijklmnopqrs", "sk-abcdefghijklmnopqrs"},
      {"xsk-abcdefghijklmnopqrst!", "x" + kMask + "!"},
      {"ghp_abcdefghijklmnopqrst and ya29.a-b_c", kMask + " and " + kMask},
      {"eyJhbGciOi.eyJzdWIi.sig", kMask},
      {"eyJhbGciOi.only", "eyJhbGciOi.only"},
      {"password = hunter2, next", "password =" + kMask + ", next"},
      {"Secret: s3", "Secret=" + kMask},
      {"key=,", "key=" + kMask + "=,"},
      {"tokens", "token=" + kMask + "s"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_sensitive(c.text), c.masked) << c.text;
  EXPECT_EQ(mask_secrets_in_string("password=hunter2"), "password=hunter2");
}

TEST(ArgumentPreview, CompactMaskedAndBounded) {
  EXPECT_EQ(pretty_args(nullptr), "{}");
  EXPECT_EQ(pretty_args(Json::object()), "{}");
  EXPECT_EQ(pretty_args(Json::array()), "{}");
  EXPECT_EQ(pretty_args({{"query", "日本語"}, {"api_key", "x"}}), "{\"query\":\"日本語\",\"api_key\":\"" + kMask + "\"}");
  const std::string long_text(200, 'a');
  const std::string preview = pretty_args({{"q", long_text}});
  EXPECT_EQ(preview, "{\"q\":\"" + std::string(97 - 6, 'a') + "\u2026");
  EXPECT_EQ(_truncate_string(std::string(100, 'x'), 100), std::string(100, 'x'));
  std::string robots;
  for (int i = 0; i < 100; ++i) robots += "\U0001F916";
  EXPECT_EQ(_truncate_string(robots, 100), robots);
  EXPECT_EQ(_truncate_string("\u00e9\u00e9\u00e9\u00e9\u00e9", 4), "\u00e9\u2026");
}

TEST(DisplayLabels, FallbacksAndGlyphs) {
  EXPECT_EQ(normalise_display_label("  Fetch docs "), "Fetch docs");
  EXPECT_EQ(normalise_display_label("   "), "Unknown step detail");
  EXPECT_EQ(normalise_display_label(std::nullopt), "Unknown step detail");
  EXPECT_EQ(glyph_for_status("success"), "\u2713");
  EXPECT_EQ(glyph_for_status("failed"), "\u2717");
  EXPECT_EQ(glyph_for_status("warning"), "\u26A0");
  for (const char* key : {"spinner", "", "Success"}) EXPECT_EQ(glyph_for_status(key), std::nullopt);
  EXPECT_EQ(glyph_for_status(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace rovid_uve
