#include "rovid_uve/ptc.hpp"

#include <cmath>

#include "base/pyrepr.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace {

bool is_number(const base::Json& value) { return value.is_number(); }

double as_double(const base::Json& value) { return value.get<double>(); }

}  // namespace

PTC::PTC(PTCOptions options)
    : enabled(std::move(options.enabled)),
      sandbox_timeout(std::move(options.sandbox_timeout)),
      default_tool_timeout(std::move(options.default_tool_timeout)),
      sandbox_template(std::move(options.sandbox_template)),
      auto_build_template(std::move(options.auto_build_template)),
      package_install_timeout(std::move(options.package_install_timeout)),
      prompt(std::move(options.prompt)),
      custom_tools_(std::move(options.custom_tools)),
      ptc_packages_(std::move(options.ptc_packages)) {
  if (base::py_truthy(enabled)) validate_constraints();
}

void PTC::validate_constraints() const {
  if (!custom_tools_.is_null()) {
    throw ValidationError(
        "ptc.custom_tools is not supported in the SDK yet. Custom tools are auto-derived from Agent.tools. "
        "Per-tool PTC selection will be added in a future release.");
  }
  if (sandbox_template.is_string() && pytext::is_blank(sandbox_template.get_ref<const std::string&>())) {
    throw ValidationError("ptc.sandbox_template must be a non-empty string when provided.");
  }
  if (!auto_build_template.is_null() && !auto_build_template.is_boolean()) {
    throw ValidationError("ptc.auto_build_template must be a bool when provided.");
  }
  if (!package_install_timeout.is_null() && !is_number(package_install_timeout)) {
    throw ValidationError("ptc.package_install_timeout must be a number (non-bool) when provided.");
  }
  if (!default_tool_timeout.is_null() &&
      (!is_number(default_tool_timeout) || as_double(default_tool_timeout) <= 0)) {
    throw ValidationError("ptc.default_tool_timeout must be a number > 0 when provided.");
  }
}

base::Json PTC::to_dict() const {
  base::Json out{{"enabled", enabled}};
  if (!base::py_truthy(enabled)) return out;
  out["sandbox_timeout"] = sandbox_timeout;
  if (!default_tool_timeout.is_null()) out["default_tool_timeout"] = default_tool_timeout;
  if (!sandbox_template.is_null()) out["sandbox_template"] = sandbox_template;
  if (!auto_build_template.is_null()) out["auto_build_template"] = auto_build_template;
  if (!package_install_timeout.is_null()) out["package_install_timeout"] = package_install_timeout;
  if (!prompt.is_null()) out["prompt"] = prompt;
  if (!ptc_packages_.is_null()) out["ptc_packages"] = ptc_packages_;
  return out;
}

std::string PTC::str() const {
  if (!base::py_truthy(enabled)) return "PTC(enabled=False)";
  std::string text = "PTC(enabled=" + base::py_str(enabled);
  // A value that is not a number always differs from the default.
  if (!is_number(sandbox_timeout) || std::fabs(as_double(sandbox_timeout) - 120.0) > 1e-9) {
    text += ", sandbox_timeout=" + base::py_str(sandbox_timeout);
  }
  if (!default_tool_timeout.is_null()) text += ", default_tool_timeout=" + base::py_str(default_tool_timeout);
  if (!sandbox_template.is_null()) text += ", sandbox_template=" + base::py_repr(sandbox_template);
  if (!auto_build_template.is_null()) text += ", auto_build_template=" + base::py_str(auto_build_template);
  if (!package_install_timeout.is_null()) {
    text += ", package_install_timeout=" + base::py_str(package_install_timeout);
  }
  if (!prompt.is_null()) text += ", prompt=" + base::py_repr(prompt);
  if (!ptc_packages_.is_null()) text += ", ptc_packages=" + base::py_repr(ptc_packages_);
  return text + ")";
}

}  // namespace rovid_uve
