// Package-wide defaults read by the transport, the REST clients, the payload
// builders, the resource validators and the commands.
//
// The default model also has a lazily loaded alias here (DEFAULT_MODEL and
// SDK_DEFAULT_MODEL, served by config_constants_getattr) for callers that still
// take it from this module; new code uses DEFAULT_MODEL of
// rovid_uve/models/constants.hpp.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace rovid_uve {

// Default time limit of an agent run, in whole seconds (24 hours).
inline constexpr int DEFAULT_AGENT_RUN_TIMEOUT = 86400;
// Product part of the User-Agent header ("<SDK_NAME>/<version>").
inline constexpr std::string_view SDK_NAME = "rovid-uve";
// Names a resource may not take (lower case only; sorted).
inline constexpr auto RESERVED_NAMES = std::to_array<std::string_view>({
    "admin", "demo", "example", "root", "sample", "system", "test"});
inline constexpr std::string_view DEFAULT_AGENT_TYPE = "config";
inline constexpr std::string_view DEFAULT_AGENT_FRAMEWORK = "langchain";
inline constexpr std::string_view DEFAULT_AGENT_VERSION = "1.0";
inline constexpr std::string_view DEFAULT_AGENT_PROVIDER = "openai";
inline constexpr std::string_view DEFAULT_TOOL_TYPE = "custom";
inline constexpr std::string_view DEFAULT_TOOL_FRAMEWORK = "langchain";
inline constexpr std::string_view DEFAULT_TOOL_VERSION = "1.0";
inline constexpr std::string_view DEFAULT_MCP_TYPE = "server";
inline constexpr std::string_view DEFAULT_MCP_TRANSPORT = "stdio";
inline constexpr std::string_view DEFAULT_ERROR_MESSAGE = "Unknown error";
// The core agent fields carried between definitions, overrides and
// fallbacks, in this order.
inline constexpr auto AGENT_CONFIG_FIELDS = std::to_array<std::string_view>({
    "name", "instruction", "model", "tools", "agents", "mcps", "timeout"});

// Exact membership in RESERVED_NAMES.
bool is_reserved_name(std::string_view name) noexcept;

// The configuration module's attribute hook for names it does not define:
// "DEFAULT_MODEL" and "SDK_DEFAULT_MODEL" give the default model id, loaded
// from the model constants on first read and kept for the process. Any other
// name throws AttributeError
// "module 'rovid_uve.config.constants' has no attribute '<name>'".
const std::string& config_constants_getattr(std::string_view name);

}  // namespace rovid_uve
