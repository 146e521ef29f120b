// Model providers, model-id constants per provider and the default model.
//
// Every constant is the plain model-id text ("provider/model"); a group is a
// holder of such texts and is never instantiated. Each group also lists its
// members in declaration order (kMembers), as {name, value} pairs.
#pragma once

#include <array>
#include <string_view>

namespace rovid_uve {

struct ConstantEntry {
  std::string_view name;
  std::string_view value;
};

// The supported model providers.
struct ModelProvider {
  ModelProvider() = delete;
  static constexpr std::string_view OPENAI = "openai";
  static constexpr std::string_view ANTHROPIC = "anthropic";
  static constexpr std::string_view AZURE_OPENAI = "azure-openai";
  static constexpr std::string_view GOOGLE = "google";
  static constexpr std::string_view DEEPINFRA = "deepinfra";
  static constexpr std::string_view DEEPSEEK = "deepseek";
  static constexpr std::string_view OPENAI_COMPATIBLE = "openai-compatible";
  static constexpr std::string_view BEDROCK = "bedrock";
  static const std::array<ConstantEntry, 8> kMembers;
};

struct OpenAI {
  OpenAI() = delete;
  static constexpr std::string_view GPT_4O_MINI = "openai/gpt-4o-mini";
  static constexpr std::string_view GPT_4O = "openai/gpt-4o";
  static constexpr std::string_view GPT_4_1 = "openai/gpt-4.1";
  static constexpr std::string_view GPT_4_1_NANO = "openai/gpt-4.1-nano";
  static constexpr std::string_view GPT_4_1_MINI = "openai/gpt-4.1-mini";
  static constexpr std::string_view GPT_5 = "openai/gpt-5";
  static constexpr std::string_view GPT_5_MINI = "openai/gpt-5-mini";
  static constexpr std::string_view GPT_5_NANO = "openai/gpt-5-nano";
  static constexpr std::string_view GPT_5_LOW = "openai/gpt-5-low";
  static constexpr std::string_view GPT_5_MINIMAL = "openai/gpt-5-minimal";
  static constexpr std::string_view GPT_5_MEDIUM = "openai/gpt-5-medium";
  static constexpr std::string_view GPT_5_HIGH = "openai/gpt-5-high";
  static constexpr std::string_view GPT_5_1 = "openai/gpt-5.1";
  static constexpr std::string_view GPT_5_1_LOW = "openai/gpt-5.1-low";
  static constexpr std::string_view GPT_5_1_MEDIUM = "openai/gpt-5.1-medium";
  static constexpr std::string_view GPT_5_1_HIGH = "openai/gpt-5.1-high";
  static constexpr std::string_view GPT_5_2 = "openai/gpt-5.2";
  static constexpr std::string_view GPT_5_2_LOW = "openai/gpt-5.2-low";
  static constexpr std::string_view GPT_5_2_MEDIUM = "openai/gpt-5.2-medium";
  static constexpr std::string_view GPT_5_2_HIGH = "openai/gpt-5.2-high";
  static constexpr std::string_view GPT_5_2_XHIGH = "openai/gpt-5.2-xhigh";
  static constexpr std::string_view GPT_4O_2024_11_20 = "openai/gpt-4o-2024-11-20";
  static constexpr std::string_view O4_MINI = "openai/o4-mini";
  static const std::array<ConstantEntry, 23> kMembers;
};

struct Anthropic {
  Anthropic() = delete;
  static constexpr std::string_view CLAUDE_3_5_SONNET_LATEST = "anthropic/claude-3-5-sonnet-latest";
  static constexpr std::string_view CLAUDE_3_7_SONNET_LATEST = "anthropic/claude-3-7-sonnet-latest";
  static constexpr std::string_view CLAUDE_SONNET_4_0 = "anthropic/claude-sonnet-4-0";
  static constexpr std::string_view CLAUDE_OPUS_4_0 = "anthropic/claude-opus-4-0";
  static constexpr std::string_view CLAUDE_OPUS_4_1 = "anthropic/claude-opus-4-1";
  static constexpr std::string_view CLAUDE_SONNET_4_5 = "anthropic/claude-sonnet-4-5";
  static constexpr std::string_view CLAUDE_3_5_SONNET = CLAUDE_3_5_SONNET_LATEST;
  static const std::array<ConstantEntry, 7> kMembers;
};

struct Google {
  Google() = delete;
  static constexpr std::string_view GEMINI_2_5_FLASH = "google/gemini-2.5-flash";
  static constexpr std::string_view GEMINI_3_FLASH_PREVIEW = "google/gemini-3-flash-preview";
  static constexpr std::string_view GEMINI_3_PRO_PREVIEW = "google/gemini-3-pro-preview";
  static constexpr std::string_view GEMINI_2_5_PRO = "google/gemini-2.5-pro";
  static const std::array<ConstantEntry, 4> kMembers;
};

struct AzureOpenAI {
  AzureOpenAI() = delete;
  static constexpr std::string_view GPT_4O = "azure-openai/gpt-4o";
  static constexpr std::string_view GPT_4O_MINI = "azure-openai/gpt-4o-mini";
  static constexpr std::string_view GPT_4_1 = "azure-openai/gpt-4.1";
  static const std::array<ConstantEntry, 3> kMembers;
};

// Served by the "openai-compatible" driver, named with their own prefix.
struct DeepInfra {
  DeepInfra() = delete;
  static constexpr std::string_view QWEN3_235B_A22B_INSTRUCT_2507 = "deepinfra/Qwen/Qwen3-235B-A22B-Instruct-2507";
  static constexpr std::string_view KIMI_K2_INSTRUCT = "deepinfra/moonshotai/Kimi-K2-Instruct";
  static constexpr std::string_view QWEN3_30B_A3B = "deepinfra/Qwen/Qwen3-30B-A3B";
  static constexpr std::string_view GLM_4_5_AIR = "deepinfra/zai-org/GLM-4.5-Air";
  static constexpr std::string_view QWEN3_32B = "deepinfra/Qwen/Qwen3-32B";
  static constexpr std::string_view QWEN3_NEXT_80B_A3B_THINKING = "deepinfra/Qwen/Qwen3-Next-80B-A3B-Thinking";
  static constexpr std::string_view QWEN3_NEXT_80B_A3B_INSTRUCT = "deepinfra/Qwen/Qwen3-Next-80B-A3B-Instruct";
  static constexpr std::string_view QWEN3_14B = "deepinfra/Qwen/Qwen3-14B";
  static constexpr std::string_view GLM_4_5 = "deepinfra/zai-org/GLM-4.5";
  static constexpr std::string_view DEEPSEEK_V4_FLASH = "deepinfra/deepseek-ai/DeepSeek-V4-Flash";
  static const std::array<ConstantEntry, 10> kMembers;
};

struct DeepSeek {
  DeepSeek() = delete;
  static constexpr std::string_view DEEPSEEK_CHAT = "deepseek/deepseek-chat";
  static constexpr std::string_view DEEPSEEK_V3_1 = "deepseek/deepseek-ai/DeepSeek-V3.1";
  static constexpr std::string_view DEEPSEEK_V3_1_TERMINUS = "deepseek/deepseek-ai/DeepSeek-V3.1-Terminus";
  static const std::array<ConstantEntry, 3> kMembers;
};

// AWS Bedrock.
struct Bedrock {
  Bedrock() = delete;
  static constexpr std::string_view CLAUDE_SONNET_4_20250514_V1_0 = "bedrock/us.anthropic.claude-sonnet-4-20250514-v1:0";
  static constexpr std::string_view CLAUDE_3_5_HAIKU_20241022_V1_0 = "bedrock/us.anthropic.claude-3-5-haiku-20241022-v1:0";
  static constexpr std::string_view CLAUDE_SONNET_4_5_20250929_V1_0 = "bedrock/us.anthropic.claude-sonnet-4-5-20250929-v1:0";
  static constexpr std::string_view ANTHROPIC_CLAUDE_SONNET_4 = CLAUDE_SONNET_4_20250514_V1_0;
  static constexpr std::string_view ANTHROPIC_CLAUDE_3_5_HAIKU = CLAUDE_3_5_HAIKU_20241022_V1_0;
  static constexpr std::string_view ANTHROPIC_CLAUDE_SONNET_4_5 = CLAUDE_SONNET_4_5_20250929_V1_0;
  static const std::array<ConstantEntry, 6> kMembers;
};

// The language model an agent gets when none is chosen.
inline constexpr std::string_view DEFAULT_MODEL = OpenAI::GPT_5_NANO;

// The module's export list, in order.
inline constexpr std::array<std::string_view, 9> kModelConstantsExports = {
    "ModelProvider", "OpenAI", "Anthropic", "Google", "AzureOpenAI", "DeepInfra", "DeepSeek", "Bedrock",
    "DEFAULT_MODEL"};

}  // namespace rovid_uve
