// Checking model identifiers and converting model references into the pair
// that the local agent runtime expects: (model string, configuration).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace rovid_uve {

class Model;

// Checks and normalises a model identifier:
// - a UUID passes unchanged;
// - a bare name (no "/") is deprecated: it warns (DeprecationWarning, on every
//   call) and becomes "openai/<name>";
// - "provider/model" with an empty part, and the empty identifier, throw
//   base::ValueError "Invalid model format: '<id>'. Expected ...";
// - anything else passes unchanged (no trimming, no case change).
std::string _validate_model(std::string_view model);

// The local runtime's pair for a model reference. A record uses its own
// to_zuz_iradaz_format(); text is converted without validation: a bare name
// passes unchanged, "provider/model" gets the provider's driver and its
// default base URL (as "lm_base_url"), never the colon form.
std::pair<std::string, base::Json> convert_model_for_local_execution(const Model& model);
std::pair<std::string, base::Json> convert_model_for_local_execution(std::string_view model);
inline std::pair<std::string, base::Json> convert_model_for_local_execution(const std::string& model) {
  return convert_model_for_local_execution(std::string_view(model));
}
inline std::pair<std::string, base::Json> convert_model_for_local_execution(const char* model) {
  return convert_model_for_local_execution(std::string_view(model));
}
// A dynamic value: text is converted as above; anything else (null
// included) comes back unchanged with an empty configuration.
std::pair<base::Json, base::Json> convert_model_for_local_execution(const base::Json& model);

inline constexpr auto kValidationExports =
    std::to_array<std::string_view>({"_validate_model", "convert_model_for_local_execution"});

// Splits "provider/model" at the first "/"; the model part may hold more "/".
std::pair<std::string_view, std::string_view> split_model_id(std::string_view id);

}  // namespace rovid_uve
