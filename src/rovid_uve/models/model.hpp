// The language-model reference of an agent: a model identifier with
// optional credentials, hyperparameters and an endpoint override.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace base {
class FieldErrors;
}

namespace rovid_uve {

// The named fields of a Model.
struct ModelFields {
  // "provider/model", or the UUID of a language model registered on the
  // platform.
  std::string id;
  // Text (the provider API key) or a mapping (structured credentials).
  std::optional<base::Json> credentials;
  // A mapping handed to the local runtime unchanged.
  std::optional<base::Json> hyperparameters;
  // Endpoint override; when non-empty it wins over the provider's default.
  std::optional<std::string> base_url;
};

class Model {
 public:
  // Validates every field (all failures in one base::RecordValidationError);
  // the id goes through validate_id.
  explicit Model(ModelFields fields);
  explicit Model(std::string model_id) : Model(ModelFields{.id = std::move(model_id)}) {}
  // From a mapping of the named fields; keys that are not fields are dropped.
  static Model from_json(const base::Json& data);

  // Fields; assignments after construction are not validated again.
  std::string id;
  std::optional<base::Json> credentials;
  std::optional<base::Json> hyperparameters;
  std::optional<std::string> base_url;

  // The validator of `id`: _validate_model.
  static std::string validate_id(std::string_view id);

  // (model string naming the driver, configuration with lm_api_key,
  // lm_credentials, lm_hyperparameters, lm_base_url as present). A UUID id
  // gives (id, {}) and carries nothing else.
  std::pair<std::string, base::Json> to_zuz_iradaz_format() const;

  // The id alone.
  const std::string& str() const noexcept { return id; }
  // "Model(id='...', credentials=***, hyperparameters=..., base_url=...)";
  // the credentials never show.
  std::string repr() const;

  friend std::ostream& operator<<(std::ostream& out, const Model& model) { return out << model.id; }

 private:
  struct Unchecked {};
  Model(Unchecked) {}
  // Checks and stores the fields, recording each failure in `errors`; the
  // id is validated only when `check_id` (it is known to be text).
  void assign(base::FieldErrors& errors, ModelFields fields, bool check_id);

  // The steps of to_zuz_iradaz_format.
  base::Json build_agent_config(std::string_view provider) const;
  std::optional<std::string> resolve_base_url(std::string_view provider) const;
  std::string build_model_string(std::string_view provider, std::string_view model_name,
                                 const base::Json& config) const;
};

}  // namespace rovid_uve
