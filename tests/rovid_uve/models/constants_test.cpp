// Providers, model-id constant groups and the provider/driver mapping.
#include <gtest/gtest.h>

#include <set>

#include "rovid_uve/models/_provider_mappings.hpp"
#include "rovid_uve/models/constants.hpp"

namespace {

using rovid_uve::ConstantEntry;

template <std::size_t N>
void expect_group(const std::array<ConstantEntry, N>& members, std::string_view prefix, std::size_t count,
                  std::string_view first_name, std::string_view last_name) {
  EXPECT_EQ(N, count) << prefix;
  EXPECT_EQ(members.front().name, first_name);
  EXPECT_EQ(members.back().name, last_name);
  std::set<std::string_view> names;
  for (const auto& m : members) {
    EXPECT_TRUE(m.value.substr(0, prefix.size() + 1) == std::string(prefix) + "/") << m.name << " " << m.value;
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
  }
}

TEST(ModelConstants, Groups) {
  using namespace rovid_uve;
  expect_group(OpenAI::kMembers, "openai", 23, "GPT_4O_MINI", "O4_MINI");
  expect_group(Anthropic::kMembers, "anthropic", 7, "CLAUDE_3_5_SONNET_LATEST", "CLAUDE_3_5_SONNET");
  expect_group(Google::kMembers, "google", 4, "GEMINI_2_5_FLASH", "GEMINI_2_5_PRO");
  expect_group(AzureOpenAI::kMembers, "azure-openai", 3, "GPT_4O", "GPT_4_1");
  expect_group(DeepInfra::kMembers, "deepinfra", 10, "QWEN3_235B_A22B_INSTRUCT_2507", "DEEPSEEK_V4_FLASH");
  expect_group(DeepSeek::kMembers, "deepseek", 3, "DEEPSEEK_CHAT", "DEEPSEEK_V3_1_TERMINUS");
  expect_group(Bedrock::kMembers, "bedrock", 6, "CLAUDE_SONNET_4_20250514_V1_0", "ANTHROPIC_CLAUDE_SONNET_4_5");

  EXPECT_EQ(Anthropic::CLAUDE_3_5_SONNET, Anthropic::CLAUDE_3_5_SONNET_LATEST);
  EXPECT_EQ(Bedrock::ANTHROPIC_CLAUDE_SONNET_4_5, Bedrock::CLAUDE_SONNET_4_5_20250929_V1_0);
  EXPECT_EQ(Bedrock::ANTHROPIC_CLAUDE_SONNET_4_5, "bedrock/us.anthropic.claude-sonnet-4-5-20250929-v1:0");
  EXPECT_EQ(AzureOpenAI::GPT_4O, "azure-openai/gpt-4o");
  EXPECT_EQ(OpenAI::GPT_4O, "openai/gpt-4o");
  EXPECT_EQ(DeepInfra::QWEN3_30B_A3B, "deepinfra/Qwen/Qwen3-30B-A3B");
  EXPECT_EQ(OpenAI::GPT_5_2_XHIGH, "openai/gpt-5.2-xhigh");
  EXPECT_EQ(DEFAULT_MODEL, "openai/gpt-5-nano");
}

TEST(ModelConstants, Providers) {
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"OPENAI", "openai"},     {"ANTHROPIC", "anthropic"}, {"AZURE_OPENAI", "azure-openai"},
      {"GOOGLE", "google"},     {"DEEPINFRA", "deepinfra"}, {"DEEPSEEK", "deepseek"},
      {"OPENAI_COMPATIBLE", "openai-compatible"},           {"BEDROCK", "bedrock"}};
  ASSERT_EQ(rovid_uve::ModelProvider::kMembers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rovid_uve::ModelProvider::kMembers[i].name, expected[i].first);
    EXPECT_EQ(rovid_uve::ModelProvider::kMembers[i].value, expected[i].second);
  }
}

TEST(ProviderMappings, DriverAndBaseUrl) {
  struct Case {
    std::string_view provider;
    std::string_view driver;
    std::optional<std::string> base_url;
  };
  const Case cases[] = {
      {"deepinfra", "openai-compatible", "https://api.deepinfra.com/v1/openai"},
      {"deepseek", "openai-compatible", "https://api.deepseek.com"},
      {"custom", "openai-compatible", std::nullopt},
      {"openai", "openai", std::nullopt},
      {"openai-compatible", "openai-compatible", std::nullopt},
      {"DeepInfra", "DeepInfra", std::nullopt},
      {"bedrock", "bedrock", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rovid_uve::get_driver(c.provider), c.driver) << c.provider;
    EXPECT_EQ(rovid_uve::get_base_url(c.provider), c.base_url) << c.provider;
  }
  const auto& providers = rovid_uve::PROVIDERS();
  ASSERT_EQ(providers.size(), 3u);
  EXPECT_EQ(providers[0].name, "deepinfra");
  EXPECT_EQ(providers[2], rovid_uve::ProviderConfig("custom", "openai-compatible"));
  EXPECT_TRUE(providers[0].base_url->ends_with("/v1/openai"));
  EXPECT_TRUE(providers[0].base_url->starts_with("https://"));
}

}  // namespace
