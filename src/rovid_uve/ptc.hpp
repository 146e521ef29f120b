// Programmatic tool calling: the agent may write code that runs in a sandbox
// and calls its registered MCP tools from there.
//
// PTC holds values as given (dynamic values, so that what a caller passes is
// what is stored and checked), checks them once when built and enabled, and
// converts them into the agent configuration's mapping with to_dict().
#pragma once

#include <string>

#include "base/json.hpp"

namespace rovid_uve {

struct PTCOptions {
  base::Json enabled = false;
  base::Json sandbox_timeout = 120.0;           // sandbox lease, seconds
  base::Json default_tool_timeout = nullptr;    // nested MCP tool calls
  base::Json sandbox_template = nullptr;
  base::Json auto_build_template = nullptr;
  base::Json package_install_timeout = nullptr;
  base::Json prompt = nullptr;                  // e.g. {"mode": ..., "include_example": ...}
  base::Json custom_tools = nullptr;            // not supported when enabled
  base::Json ptc_packages = nullptr;            // extra packages for the sandbox
};

// Configuration for Programmatic Tool Calling in SDK runs.
class PTC {
 public:
  PTC() : PTC(PTCOptions{}) {}
  // Stores the values; when enabled (any true value) checks them and throws
  // rovid_uve::ValidationError with the first failing check's message.
  explicit PTC(PTCOptions options);

  base::Json enabled;
  base::Json sandbox_timeout;
  base::Json default_tool_timeout;
  base::Json sandbox_template;
  base::Json auto_build_template;
  base::Json package_install_timeout;
  base::Json prompt;

  const base::Json& ptc_packages() const noexcept { return ptc_packages_; }

  // {"enabled": ...} alone when disabled; else with "sandbox_timeout" and
  // each other value that is not none. Custom tools never appear.
  base::Json to_dict() const;
  // "PTC(enabled=False)" or "PTC(enabled=True, ...)".
  std::string str() const;

 private:
  // Throws ValidationError with the first failing check's message.
  void validate_constraints() const;

  base::Json custom_tools_;
  base::Json ptc_packages_;
};

}  // namespace rovid_uve
