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

// Each group is written once, as rows X(NAME, "model id"): the rows become
// the group's constants and, in the same order, its kMembers.
#define ZID_CONSTANT(name, value) static constexpr std::string_view name = value;
#define ZID_CONSTANT_ENTRY(name, value) ConstantEntry{#name, name},

// The supported model providers.
#define ZID_MODEL_PROVIDERS(X)              \
  X(OPENAI, "openai")                       \
  X(ANTHROPIC, "anthropic")                 \
  X(AZURE_OPENAI, "azure-openai")           \
  X(GOOGLE, "google")                       \
  X(DEEPINFRA, "deepinfra")                 \
  X(DEEPSEEK, "deepseek")                   \
  X(OPENAI_COMPATIBLE, "openai-compatible") \
  X(BEDROCK, "bedrock")
struct ModelProvider {
  ModelProvider() = delete;
  ZID_MODEL_PROVIDERS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_MODEL_PROVIDERS(ZID_CONSTANT_ENTRY)};
};

#define ZID_OPENAI_MODELS(X)                       \
  X(GPT_4O_MINI, "openai/gpt-4o-mini")             \
  X(GPT_4O, "openai/gpt-4o")                       \
  X(GPT_4_1, "openai/gpt-4.1")                     \
  X(GPT_4_1_NANO, "openai/gpt-4.1-nano")           \
  X(GPT_4_1_MINI, "openai/gpt-4.1-mini")           \
  X(GPT_5, "openai/gpt-5")                         \
  X(GPT_5_MINI, "openai/gpt-5-mini")               \
  X(GPT_5_NANO, "openai/gpt-5-nano")               \
  X(GPT_5_LOW, "openai/gpt-5-low")                 \
  X(GPT_5_MINIMAL, "openai/gpt-5-minimal")         \
  X(GPT_5_MEDIUM, "openai/gpt-5-medium")           \
  X(GPT_5_HIGH, "openai/gpt-5-high")               \
  X(GPT_5_1, "openai/gpt-5.1")                     \
  X(GPT_5_1_LOW, "openai/gpt-5.1-low")             \
  X(GPT_5_1_MEDIUM, "openai/gpt-5.1-medium")       \
  X(GPT_5_1_HIGH, "openai/gpt-5.1-high")           \
  X(GPT_5_2, "openai/gpt-5.2")                     \
  X(GPT_5_2_LOW, "openai/gpt-5.2-low")             \
  X(GPT_5_2_MEDIUM, "openai/gpt-5.2-medium")       \
  X(GPT_5_2_HIGH, "openai/gpt-5.2-high")           \
  X(GPT_5_2_XHIGH, "openai/gpt-5.2-xhigh")         \
  X(GPT_4O_2024_11_20, "openai/gpt-4o-2024-11-20") \
  X(O4_MINI, "openai/o4-mini")
struct OpenAI {
  OpenAI() = delete;
  ZID_OPENAI_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_OPENAI_MODELS(ZID_CONSTANT_ENTRY)};
};

#define ZID_ANTHROPIC_MODELS(X)                                     \
  X(CLAUDE_3_5_SONNET_LATEST, "anthropic/claude-3-5-sonnet-latest") \
  X(CLAUDE_3_7_SONNET_LATEST, "anthropic/claude-3-7-sonnet-latest") \
  X(CLAUDE_SONNET_4_0, "anthropic/claude-sonnet-4-0")               \
  X(CLAUDE_OPUS_4_0, "anthropic/claude-opus-4-0")                   \
  X(CLAUDE_OPUS_4_1, "anthropic/claude-opus-4-1")                   \
  X(CLAUDE_SONNET_4_5, "anthropic/claude-sonnet-4-5")               \
  X(CLAUDE_3_5_SONNET, CLAUDE_3_5_SONNET_LATEST)
struct Anthropic {
  Anthropic() = delete;
  ZID_ANTHROPIC_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_ANTHROPIC_MODELS(ZID_CONSTANT_ENTRY)};
};

#define ZID_GOOGLE_MODELS(X)                                 \
  X(GEMINI_2_5_FLASH, "google/gemini-2.5-flash")             \
  X(GEMINI_3_FLASH_PREVIEW, "google/gemini-3-flash-preview") \
  X(GEMINI_3_PRO_PREVIEW, "google/gemini-3-pro-preview")     \
  X(GEMINI_2_5_PRO, "google/gemini-2.5-pro")
struct Google {
  Google() = delete;
  ZID_GOOGLE_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_GOOGLE_MODELS(ZID_CONSTANT_ENTRY)};
};

#define ZID_AZURE_OPENAI_MODELS(X)           \
  X(GPT_4O, "azure-openai/gpt-4o")           \
  X(GPT_4O_MINI, "azure-openai/gpt-4o-mini") \
  X(GPT_4_1, "azure-openai/gpt-4.1")
struct AzureOpenAI {
  AzureOpenAI() = delete;
  ZID_AZURE_OPENAI_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_AZURE_OPENAI_MODELS(ZID_CONSTANT_ENTRY)};
};

// Served by the "openai-compatible" driver, named with their own prefix.
#define ZID_DEEPINFRA_MODELS(X)                                                    \
  X(QWEN3_235B_A22B_INSTRUCT_2507, "deepinfra/Qwen/Qwen3-235B-A22B-Instruct-2507") \
  X(KIMI_K2_INSTRUCT, "deepinfra/moonshotai/Kimi-K2-Instruct")                     \
  X(QWEN3_30B_A3B, "deepinfra/Qwen/Qwen3-30B-A3B")                                 \
  X(GLM_4_5_AIR, "deepinfra/zai-org/GLM-4.5-Air")                                  \
  X(QWEN3_32B, "deepinfra/Qwen/Qwen3-32B")                                         \
  X(QWEN3_NEXT_80B_A3B_THINKING, "deepinfra/Qwen/Qwen3-Next-80B-A3B-Thinking")     \
  X(QWEN3_NEXT_80B_A3B_INSTRUCT, "deepinfra/Qwen/Qwen3-Next-80B-A3B-Instruct")     \
  X(QWEN3_14B, "deepinfra/Qwen/Qwen3-14B")                                         \
  X(GLM_4_5, "deepinfra/zai-org/GLM-4.5")                                          \
  X(DEEPSEEK_V4_FLASH, "deepinfra/deepseek-ai/DeepSeek-V4-Flash")
struct DeepInfra {
  DeepInfra() = delete;
  ZID_DEEPINFRA_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_DEEPINFRA_MODELS(ZID_CONSTANT_ENTRY)};
};

#define ZID_DEEPSEEK_MODELS(X)                                             \
  X(DEEPSEEK_CHAT, "deepseek/deepseek-chat")                               \
  X(DEEPSEEK_V3_1, "deepseek/deepseek-ai/DeepSeek-V3.1")                   \
  X(DEEPSEEK_V3_1_TERMINUS, "deepseek/deepseek-ai/DeepSeek-V3.1-Terminus")
struct DeepSeek {
  DeepSeek() = delete;
  ZID_DEEPSEEK_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_DEEPSEEK_MODELS(ZID_CONSTANT_ENTRY)};
};

// AWS Bedrock.
#define ZID_BEDROCK_MODELS(X)                                                                \
  X(CLAUDE_SONNET_4_20250514_V1_0, "bedrock/us.anthropic.claude-sonnet-4-20250514-v1:0")     \
  X(CLAUDE_3_5_HAIKU_20241022_V1_0, "bedrock/us.anthropic.claude-3-5-haiku-20241022-v1:0")   \
  X(CLAUDE_SONNET_4_5_20250929_V1_0, "bedrock/us.anthropic.claude-sonnet-4-5-20250929-v1:0") \
  X(ANTHROPIC_CLAUDE_SONNET_4, CLAUDE_SONNET_4_20250514_V1_0)                                \
  X(ANTHROPIC_CLAUDE_3_5_HAIKU, CLAUDE_3_5_HAIKU_20241022_V1_0)                              \
  X(ANTHROPIC_CLAUDE_SONNET_4_5, CLAUDE_SONNET_4_5_20250929_V1_0)
struct Bedrock {
  Bedrock() = delete;
  ZID_BEDROCK_MODELS(ZID_CONSTANT)
  static constexpr std::array kMembers{ZID_BEDROCK_MODELS(ZID_CONSTANT_ENTRY)};
};

#undef ZID_CONSTANT
#undef ZID_CONSTANT_ENTRY

// The language model an agent gets when none is chosen.
inline constexpr std::string_view DEFAULT_MODEL = OpenAI::GPT_5_NANO;

// The module's export list, in order.
inline constexpr auto kModelConstantsExports = std::to_array<std::string_view>({
    "ModelProvider", "OpenAI", "Anthropic", "Google", "AzureOpenAI", "DeepInfra", "DeepSeek", "Bedrock",
    "DEFAULT_MODEL"});

}  // namespace rovid_uve
