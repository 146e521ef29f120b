#include "rovid_uve/models/_validation.hpp"

#include "base/errors.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/models/_provider_mappings.hpp"
#include "rovid_uve/models/model.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

std::pair<std::string_view, std::string_view> split_model_id(std::string_view id) {
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return {id, {}};
  return {id.substr(0, slash), id.substr(slash + 1)};
}

namespace {

[[noreturn]] void invalid_format(std::string_view model) {
  throw base::ValueError("Invalid model format: '" + std::string(model) +
                         "'. Expected 'provider/model' format (e.g., 'openai/gpt-4o-mini'). "
                         "Use constants: from rovid_uve.models import OpenAI; Agent(model=OpenAI.GPT_4O_MINI).");
}

}  // namespace

std::string _validate_model(std::string_view model) {
  if (is_uuid(model)) return std::string(model);
  // An empty identifier would otherwise become "openai/", which is itself
  // an invalid identifier.
  if (model.empty()) invalid_format(model);
  if (model.find('/') == std::string_view::npos) {
    const std::string name(model);
    base::warnings::deprecated("Bare model name '" + name +
                                   "' is deprecated. Use 'provider/model' format (e.g., 'openai/" + name +
                                   "'). This will be an error in v2.0. Use constants: from rovid_uve.models "
                                   "import OpenAI",
                               2);
    return "openai/" + name;
  }
  const auto [provider, model_name] = split_model_id(model);
  if (provider.empty() || model_name.empty()) invalid_format(model);
  return std::string(model);
}

std::pair<std::string, base::Json> convert_model_for_local_execution(const Model& model) {
  return model.to_zuz_iradaz_format();
}

std::pair<std::string, base::Json> convert_model_for_local_execution(std::string_view model) {
  if (model.find('/') == std::string_view::npos) return {std::string(model), base::Json::object()};
  const auto [provider, model_name] = split_model_id(model);
  const std::string driver = get_driver(provider);
  const auto base_url = get_base_url(provider);
  base::Json config = base::Json::object();
  if (base_url && !base_url->empty()) config["lm_base_url"] = *base_url;
  return {driver + "/" + std::string(model_name), std::move(config)};
}

std::pair<base::Json, base::Json> convert_model_for_local_execution(const base::Json& model) {
  if (model.is_string()) {
    auto [text, config] = convert_model_for_local_execution(model.get_ref<const std::string&>());
    return {base::Json(std::move(text)), std::move(config)};
  }
  return {model, base::Json::object()};
}

}  // namespace rovid_uve
