#include "rovid_uve/models/constants.hpp"

namespace rovid_uve {

const std::array<ConstantEntry, 8> ModelProvider::kMembers = {{
    {"OPENAI", OPENAI},
    {"ANTHROPIC", ANTHROPIC},
    {"AZURE_OPENAI", AZURE_OPENAI},
    {"GOOGLE", GOOGLE},
    {"DEEPINFRA", DEEPINFRA},
    {"DEEPSEEK", DEEPSEEK},
    {"OPENAI_COMPATIBLE", OPENAI_COMPATIBLE},
    {"BEDROCK", BEDROCK},
}};

const std::array<ConstantEntry, 23> OpenAI::kMembers = {{
    {"GPT_4O_MINI", GPT_4O_MINI},
    {"GPT_4O", GPT_4O},
    {"GPT_4_1", GPT_4_1},
    {"GPT_4_1_NANO", GPT_4_1_NANO},
    {"GPT_4_1_MINI", GPT_4_1_MINI},
    {"GPT_5", GPT_5},
    {"GPT_5_MINI", GPT_5_MINI},
    {"GPT_5_NANO", GPT_5_NANO},
    {"GPT_5_LOW", GPT_5_LOW},
    {"GPT_5_MINIMAL", GPT_5_MINIMAL},
    {"GPT_5_MEDIUM", GPT_5_MEDIUM},
    {"GPT_5_HIGH", GPT_5_HIGH},
    {"GPT_5_1", GPT_5_1},
    {"GPT_5_1_LOW", GPT_5_1_LOW},
    {"GPT_5_1_MEDIUM", GPT_5_1_MEDIUM},
    {"GPT_5_1_HIGH", GPT_5_1_HIGH},
    {"GPT_5_2", GPT_5_2},
    {"GPT_5_2_LOW", GPT_5_2_LOW},
    {"GPT_5_2_MEDIUM", GPT_5_2_MEDIUM},
    {"GPT_5_2_HIGH", GPT_5_2_HIGH},
    {"GPT_5_2_XHIGH", GPT_5_2_XHIGH},
    {"GPT_4O_2024_11_20", GPT_4O_2024_11_20},
    {"O4_MINI", O4_MINI},
}};

const std::array<ConstantEntry, 7> Anthropic::kMembers = {{
    {"CLAUDE_3_5_SONNET_LATEST", CLAUDE_3_5_SONNET_LATEST},
    {"CLAUDE_3_7_SONNET_LATEST", CLAUDE_3_7_SONNET_LATEST},
    {"CLAUDE_SONNET_4_0", CLAUDE_SONNET_4_0},
    {"CLAUDE_OPUS_4_0", CLAUDE_OPUS_4_0},
    {"CLAUDE_OPUS_4_1", CLAUDE_OPUS_4_1},
    {"CLAUDE_SONNET_4_5", CLAUDE_SONNET_4_5},
    {"CLAUDE_3_5_SONNET", CLAUDE_3_5_SONNET},
}};

const std::array<ConstantEntry, 4> Google::kMembers = {{
    {"GEMINI_2_5_FLASH", GEMINI_2_5_FLASH},
    {"GEMINI_3_FLASH_PREVIEW", GEMINI_3_FLASH_PREVIEW},
    {"GEMINI_3_PRO_PREVIEW", GEMINI_3_PRO_PREVIEW},
    {"GEMINI_2_5_PRO", GEMINI_2_5_PRO},
}};

const std::array<ConstantEntry, 3> AzureOpenAI::kMembers = {{
    {"GPT_4O", GPT_4O},
    {"GPT_4O_MINI", GPT_4O_MINI},
    {"GPT_4_1", GPT_4_1},
}};

const std::array<ConstantEntry, 10> DeepInfra::kMembers = {{
    {"QWEN3_235B_A22B_INSTRUCT_2507", QWEN3_235B_A22B_INSTRUCT_2507},
    {"KIMI_K2_INSTRUCT", KIMI_K2_INSTRUCT},
    {"QWEN3_30B_A3B", QWEN3_30B_A3B},
    {"GLM_4_5_AIR", GLM_4_5_AIR},
    {"QWEN3_32B", QWEN3_32B},
    {"QWEN3_NEXT_80B_A3B_THINKING", QWEN3_NEXT_80B_A3B_THINKING},
    {"QWEN3_NEXT_80B_A3B_INSTRUCT", QWEN3_NEXT_80B_A3B_INSTRUCT},
    {"QWEN3_14B", QWEN3_14B},
    {"GLM_4_5", GLM_4_5},
    {"DEEPSEEK_V4_FLASH", DEEPSEEK_V4_FLASH},
}};

const std::array<ConstantEntry, 3> DeepSeek::kMembers = {{
    {"DEEPSEEK_CHAT", DEEPSEEK_CHAT},
    {"DEEPSEEK_V3_1", DEEPSEEK_V3_1},
    {"DEEPSEEK_V3_1_TERMINUS", DEEPSEEK_V3_1_TERMINUS},
}};

const std::array<ConstantEntry, 6> Bedrock::kMembers = {{
    {"CLAUDE_SONNET_4_20250514_V1_0", CLAUDE_SONNET_4_20250514_V1_0},
    {"CLAUDE_3_5_HAIKU_20241022_V1_0", CLAUDE_3_5_HAIKU_20241022_V1_0},
    {"CLAUDE_SONNET_4_5_20250929_V1_0", CLAUDE_SONNET_4_5_20250929_V1_0},
    {"ANTHROPIC_CLAUDE_SONNET_4", ANTHROPIC_CLAUDE_SONNET_4},
    {"ANTHROPIC_CLAUDE_3_5_HAIKU", ANTHROPIC_CLAUDE_3_5_HAIKU},
    {"ANTHROPIC_CLAUDE_SONNET_4_5", ANTHROPIC_CLAUDE_SONNET_4_5},
}};

}  // namespace rovid_uve
