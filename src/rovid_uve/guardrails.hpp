// Guardrails: the local runtime library's guardrail classes, offered under
// this package's name and loaded only when first asked for, so that using
// the package works without the runtime library installed.
//
//   auto manager_class = rovid_uve::guardrails_getattr("GuardrailManager");
//
// The serializer (guardrails/serializer.hpp) turns a guardrail manager into
// the "guardrails" entry of an agent configuration.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "rovid_uve/utils/zid_imports.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace rovid_uve {

// The names the package offers; each compares equal to its text.
enum class ImportableName { GUARDRAIL_MANAGER, PHRASE_MATCHER_ENGINE, NEMO_GUARDRAIL_ENGINE, GUARDRAIL_MODE };

inline constexpr std::array<std::pair<ImportableName, std::string_view>, 4> kImportableNames = {{
    {ImportableName::GUARDRAIL_MANAGER, "GuardrailManager"},
    {ImportableName::PHRASE_MATCHER_ENGINE, "PhraseMatcherEngine"},
    {ImportableName::NEMO_GUARDRAIL_ENGINE, "NemoGuardrailEngine"},
    {ImportableName::GUARDRAIL_MODE, "GuardrailMode"},
}};

constexpr std::string_view value_of(ImportableName name) {
  return kImportableNames[static_cast<std::size_t>(name)].second;
}
constexpr bool operator==(ImportableName name, std::string_view text) { return value_of(name) == text; }

// The package's attribute hook. A cached name is served from the cache; one
// of the four names is loaded with import_zid_symbol and cached (a failed
// load caches nothing and its error reaches the caller unchanged); any other
// name throws base::AttributeError
// "module 'rovid_uve.guardrails' has no attribute '<name>'".
zid_runtime::Symbol guardrails_getattr(std::string_view name);

// A copy of the package's cache: requested name -> loaded symbol.
std::map<std::string, zid_runtime::Symbol> guardrails_lazy_imports();

namespace testing {
// Empties the cache, so that tests can load the names afresh.
void reset_guardrails_cache();
}  // namespace testing

}  // namespace rovid_uve
