// Masking of sensitive fields, values, API keys and skill URLs.
#include <gtest/gtest.h>

#include "rovid_uve/cli/masking.hpp"

namespace rovid_uve::cli {
namespace {

Json J(std::string_view text) { return base::loads(text); }

TEST(MaskValueTest, ShowsFewerCharactersForShorterTexts) {
  const std::pair<Json, std::string> cases[] = {
      {"", ""},
      {"a", "*"},
      {"ab", "**"},
      {"abc", "a**c"},
      {"abcd", "a**d"},
      {"abcde", "a***e"},
      {"abcdef", "a****f"},
      {"abcdefg", "ab***fg"},
      {"abcdefghij", "ab******ij"},
      {"abcdefghijk", "abc*****ijk"},
      {"abcdefghijklmn", "abc********lmn"},
      {"abcdefghijklmno", "abcd*******lmno"},
      {"abcdefghijklmnopqrst", "abcd************qrst"},
      {"abcdefghijklmnopqrstuvwxyz", "abcd************wxyz"},
      {"äöü", "ä**ü"},
      {1234, "1**4"},
      {-12, "-**2"},
      {true, "T**e"},
      {false, "F***e"},
  };
  for (const auto& [raw, masked] : cases) EXPECT_EQ(mask_value(raw), masked) << raw.dump();
  EXPECT_EQ(mask_value(std::string(100, 'x')).size(), 20u);
}

TEST(MaskPayloadTest, MasksEntriesBySensitiveNamesAtAnyDepth) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"({"input_tokens": 1234})", R"({"input_tokens": "1**4"})"},
      {R"({"Authorization": "Bearer abcdef"})", R"({"Authorization": "Bea*******def"})"},
      {R"({"ZID_API_KEY": "sk-123"})", R"({"ZID_API_KEY": "s****3"})"},
      {R"({"enabled": true, "token": true})", R"({"enabled": true, "token": "T**e"})"},
      {R"({"credentials": {"user": "bob", "password": "hunter22"}})",
       R"({"credentials": {"user": "bob", "password": "hu****22"}})"},
      {R"({"credentials": null})", R"({"credentials": null})"},
      {R"({"names": ["secret-one", "secret-two"]})", R"({"names": ["secret-one", "secret-two"]})"},
      {R"({"items": [{"name": "a", "client_secret": "xyz"}]})", R"({"items": [{"name": "a", "client_secret": "x**z"}]})"},
      {R"({"secrets": ["abcdef", {"api_key": "abc"}]})", R"({"secrets": ["abcdef", {"api_key": "a**c"}]})"},
      {R"("sk-looks-like-a-secret")", R"("sk-looks-like-a-secret")"},
      {R"(42)", R"(42)"},
      {R"(null)", R"(null)"},
      {R"({"name": "plain", "5": "five"})", R"({"name": "plain", "5": "five"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_payload(J(c.input)), J(c.expected)) << c.input;
}

TEST(MaskPayloadTest, NeverChangesItsInputAndKeepsKeyOrder) {
  const Json input = J(R"({"z": 1, "password": "abcdefgh", "a": {"token": "xyz1"}})");
  const Json copy = input;
  const Json masked = mask_payload(input);
  EXPECT_EQ(input, copy);
  std::vector<std::string> keys;
  for (const auto& [key, value] : masked.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "password", "a"}));
}

TEST(MaskPayloadTest, OffOrWithoutFieldsReturnsTheInput) {
  const Json input = J(R"({"password": "abcdefgh"})");
  EXPECT_EQ(mask_payload(input, {.enabled = false}), input);
  EXPECT_EQ(mask_payload(input, {.enabled = true, .fields = {}}), input);
  EXPECT_EQ(mask_rows(J(R"([{"token": "abcdef"}])"), {.enabled = false}), J(R"([{"token": "abcdef"}])"));
  EXPECT_TRUE(resolve_mask_fields({.enabled = false}).empty());
  EXPECT_EQ(resolve_mask_fields().size(), 13u);
}

TEST(MaskPayloadTest, RowsAreMaskedOneByOne) {
  EXPECT_EQ(mask_rows(J(R"([{"id": 1, "token": "abcdef"}, {"id": 2, "token": null}])")),
            J(R"([{"id": 1, "token": "a****f"}, {"id": 2, "token": null}])"));
}

TEST(MaskPayloadTest, TooDeepAPayloadIsAnError) {
  Json deep = "abc";
  for (int i = 0; i < base::kMaxJsonDepth + 5; ++i) deep = Json::array({std::move(deep)});
  EXPECT_THROW(mask_payload(deep), base::ValueError);
}

TEST(SkillMaskingTest, SkillsValuesAreMaskedAsUrls) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"({"skills": "https://user:pw@host.example:8443/s?token=abc&x=1"})",
       R"({"skills": "https://***@host.example:8443/s?token=***&x=1"})"},
      {R"({"Skills": ["https://a@b@host/x"]})", R"({"Skills": ["https://***@host/x"]})"},
      {R"({"skills": {"url": "https://h/p?API_KEY=zzz", "source": 5, "name": "n", "token": "abcdef"}})",
       R"({"skills": {"url": "https://h/p?API_KEY=***", "source": 5, "name": "n", "token": "abcdef"}})"},
      {R"({"skills": {"meta": {"token": "abcdef"}}})", R"({"skills": {"meta": {"token": "a****f"}}})"},
      {R"({"skills": "skills/my-tool.md"})", R"({"skills": "skil*********l.md"})"},
      {R"({"skills": 7})", R"({"skills": 7})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_payload(J(c.input)), J(c.expected)) << c.input;
}

TEST(SkillMaskingTest, UrlsLoseCredentialsAndKeepTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://host/path", "https://host/path"},
      {"HTTPS://Host.Example/Path", "https://Host.Example/Path"},
      {"https://u@host:99/p", "https://***@host:99/p"},
      {"https://h/p?token", "https://h/p?token=***"},
      {"https://h/p?token=", "https://h/p?token=***"},
      {"https://h/p?keep=&x=1", "https://h/p?keep&x=1"},
      {"https://h/p? name = v &a=b=c", "https://h/p?name=v&a=b=c"},
      {"https://h/p?a=1&&b=2", "https://h/p?a=1&&b=2"},
      {"https://h/p?mytoken=1", "https://h/p?mytoken=1"},
      {"https://h/p?%74oken=1", "https://h/p?%74oken=1"},
      {"https://h/p#section", "https://h/p#section"},
      {"https://h/p#access_token=abc&state=1", "https://h/p#access_token=***&state=1"},
      {"https://h/p?#", "https://h/p"},
      {"https://[::1/p", "htt********1/p"},
      {"host.example/path", "host*********path"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(mask_skill_url(url), masked) << url;
}

TEST(SkillMaskingTest, QueryPiecesAreJudgedByExactName) {
  EXPECT_EQ(mask_skill_url_query("secret=1&Secret=2&secrets=3"), "secret=***&Secret=***&secrets=3");
  EXPECT_EQ(mask_skill_url_query(""), "");
  EXPECT_EQ(mask_skill_url_query("&"), "&");
}

TEST(ApiKeyDisplayTest, EmptyShortAndLongKeys) {
  EXPECT_EQ(mask_api_key_display(std::nullopt), "");
  EXPECT_EQ(mask_api_key_display(""), "");
  EXPECT_EQ(mask_api_key_display("ab"), "**");
  EXPECT_EQ(mask_api_key_display("abcdef"), "a****f");
  const std::string key40 = "ABCD" + std::string(32, 'x') + "WXYZ";
  EXPECT_EQ(mask_api_key_display(key40), "ABCD************WXYZ");
}

TEST(SensitiveFieldTest, MatchesByContainmentIgnoringCase) {
  const MaskFields fields = resolve_mask_fields();
  for (const char* name : {"token", "Authorization", "client_secret", "input_tokens", "ZID_API_KEY", "BEARER_x"})
    EXPECT_TRUE(is_sensitive_field(name, fields)) << name;
  for (const char* name : {"name", "url", "tok", "pass_word"}) EXPECT_FALSE(is_sensitive_field(name, fields)) << name;
}

}  // namespace
}  // namespace rovid_uve::cli
