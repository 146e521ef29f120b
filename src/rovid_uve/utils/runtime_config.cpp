#include "rovid_uve/utils/runtime_config.hpp"
#include "rovid_uve/utils/detail/runtime_config_internal.hpp"

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {
namespace {

base::logging::Logger& log() {
  static base::logging::Logger& logger = base::logging::get_logger("rovid_uve.utils.runtime_config");
  return logger;
}

// A log line with the error attached: its "TypeName: message" under the
// record's "exc_info".
void log_with_error(int level, const std::exception& error, std::string_view msg,
                    std::vector<base::Json> args) {
  base::logging::Logger& logger = log();
  if (!logger.is_enabled_for(level)) return;
  base::logging::Record record;
  record.name = logger.name();
  record.level = level;
  record.msg = std::string(msg);
  record.args = std::move(args);
  record.extra["exc_info"] = base::describe(error);
  logger.handle(record);
}

bool is_normalizable(const std::string& field) {
  return field == "tool_configs" || field == "mcp_configs";
}
bool is_passthrough(const std::string& field) { return field == "agent_config" || field == "filesystem"; }

RuntimeConfigRegistry* registry_for(const std::string& field, RuntimeConfigRegistry* tool_registry, RuntimeConfigRegistry* mcp_registry) {
  return field == "tool_configs" ? tool_registry : mcp_registry;
}

const std::string kSectionMessage = "Unable to resolve runtime_config key via registry: ";

}  // namespace

// ---------------------------------------------------------------------------
// Keys and values

std::string ConfigKeyInput::repr() const {
  if (is_text()) return base::py_repr(text());
  return object()->repr();
}

std::string ConfigKeyInput::text_form() const {
  if (is_text()) return text();
  return object()->repr();
}

bool operator==(const ConfigKeyInput& a, const ConfigKeyInput& b) {
  if (a.is_text() != b.is_text()) return false;
  if (a.is_text()) return a.text() == b.text();
  return a.object() == b.object();
}

RuntimeConfigDict::RuntimeConfigDict(std::initializer_list<Entry> entries) {
  for (const auto& [k, v] : entries) set(k, v);
}

RuntimeConfigDict RuntimeConfigDict::from_json(const base::Json& mapping) {
  RuntimeConfigDict out;
  if (!mapping.is_object()) return out;
  for (auto it = mapping.begin(); it != mapping.end(); ++it) out.set(it.key(), RuntimeConfigValue(it.value()));
  return out;
}

std::optional<std::size_t> RuntimeConfigDict::position(const ConfigKeyInput& key) const {
  if (key.is_text()) {
    if (const auto it = text_index_.find(key.text()); it != text_index_.end()) return it->second;
  } else if (const auto it = object_index_.find(key.object()); it != object_index_.end()) {
    return it->second;
  }
  return std::nullopt;
}

void RuntimeConfigDict::set(const ConfigKeyInput& key, RuntimeConfigValue value) {
  if (const auto at = position(key)) {
    entries_[*at].second = std::move(value);
    return;
  }
  if (key.is_text()) {
    text_index_.emplace(key.text(), entries_.size());
  } else {
    object_index_.emplace(key.object(), entries_.size());
  }
  entries_.emplace_back(key, std::move(value));
}

const RuntimeConfigValue* RuntimeConfigDict::find(const ConfigKeyInput& key) const {
  const auto at = position(key);
  return at ? &entries_[*at].second : nullptr;
}

base::Json RuntimeConfigDict::to_json() const {
  base::Json out = base::Json::object();
  for (const auto& [k, v] : entries_) out[k.text_form()] = v.to_json();
  return out;
}

bool RuntimeConfigValue::is_mapping() const { return is_keyed_map() || json().is_object(); }
bool RuntimeConfigValue::is_null() const { return !is_keyed_map() && json().is_null(); }

RuntimeConfigDict RuntimeConfigValue::as_map() const {
  if (is_keyed_map()) return *std::get<1>(value_);
  return RuntimeConfigDict::from_json(json());
}

base::Json RuntimeConfigValue::to_json() const {
  if (is_keyed_map()) return std::get<1>(value_)->to_json();
  return json();
}

bool operator==(const RuntimeConfigValue& a, const RuntimeConfigValue& b) {
  if (a.is_keyed_map() != b.is_keyed_map()) return false;
  if (a.is_keyed_map()) return std::get<1>(a.value_) == std::get<1>(b.value_);
  return a.json() == b.json();
}

// ---------------------------------------------------------------------------
// Platform ids

std::optional<std::string> _extract_id_from_key(const ConfigKeyInput& key) {
  if (key.is_text()) {
    if (is_uuid(key.text())) return key.text();
    return std::nullopt;
  }
  std::optional<Attribute> id;
  try {
    id = key.object()->get_attribute("id");
  } catch (const base::AttributeError&) {
    return std::nullopt;
  }
  if (!id || id->callable() || id->value.is_null()) return std::nullopt;
  return pytext::text_form(id->value);
}

std::optional<std::string> _resolve_via_registry(const ConfigKeyInput& key, RuntimeConfigRegistry* registry) {
  if (registry == nullptr) return std::nullopt;
  try {
    ObjectPtr resolved = registry->resolve(key);
    if (!resolved) throw base::AttributeError("'NoneType' object has no attribute 'id'");
    auto id = resolved->get_attribute("id");
    if (!id) throw base::AttributeError("'" + resolved->class_name() + "' object has no attribute 'id'");
    if (id->value.is_null()) return std::nullopt;
    return pytext::text_form(id->value);
  } catch (const base::KeyError& e) {
    log_with_error(base::logging::DEBUG, e, "Failed to resolve key via registry: %s", {key.repr()});
  } catch (const base::ValueError& e) {
    log_with_error(base::logging::DEBUG, e, "Failed to resolve key via registry: %s", {key.repr()});
  } catch (const base::AttributeError& e) {
    log_with_error(base::logging::DEBUG, e, "Failed to resolve key via registry: %s", {key.repr()});
  } catch (const std::exception& e) {
    log_with_error(base::logging::WARNING, e, "Unexpected error resolving key via registry for %s: %s",
                   {key.repr(), std::string(e.what())});
  }
  return std::nullopt;
}

std::string _resolve_config_key(const ConfigKeyInput& key, RuntimeConfigRegistry* registry,
                                const std::string& missing_registry_message,
                                const std::string& unresolved_message) {
  if (auto id = _extract_id_from_key(key)) return *id;
  if (registry == nullptr) throw base::ValueError(missing_registry_message + key.repr());
  if (auto id = _resolve_via_registry(key, registry)) return *id;
  throw base::ValueError(unresolved_message + key.repr());
}

base::Json _normalize_section_keys(const RuntimeConfigDict& config_section, RuntimeConfigRegistry* registry) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : config_section) {
    const std::string id = _resolve_config_key(key, registry, kSectionMessage, kSectionMessage);
    out[id] = value.to_json();
  }
  return out;
}

bool _is_agent_specific_key(const ConfigKeyInput& key) {
  if (!key.is_text()) return !key.object()->is_class() && key.object()->is_agent_instance();
  return !is_normalizable(key.text()) && !is_passthrough(key.text());
}

base::Json _normalize_standard_config(const RuntimeConfigDict& config, RuntimeConfigRegistry* tool_registry,
                                      RuntimeConfigRegistry* mcp_registry, const std::string& context) {
  base::Json out = base::Json::object();
  for (const auto& [field, value] : config) {
    if (field.is_text() && is_normalizable(field.text()) && value.is_mapping()) {
      out[field.text()] = _normalize_section_keys(
          value.as_map(), registry_for(field.text(), tool_registry, mcp_registry));
    } else if (field.is_text() && is_passthrough(field.text())) {
      out[field.text()] = value.to_json();
    } else {
      log().warning("Unknown field '%s' in %s, ignoring", field.text_form(),
                    context.empty() ? std::string("config") : context);
    }
  }
  return out;
}

std::optional<base::Json> normalize_runtime_config_keys(const std::optional<RuntimeConfigDict>& runtime_config,
                                                        const RuntimeConfigRegistries& registries) {
  if (!runtime_config) return std::nullopt;
  base::Json out = base::Json::object();
  for (const auto& [field, value] : *runtime_config) {
    if (field.is_text() && is_normalizable(field.text()) && value.is_mapping()) {
      out[field.text()] = _normalize_section_keys(
          value.as_map(),
          registry_for(field.text(), registries.tool_registry, registries.mcp_registry));
    } else if (field.is_text() && is_passthrough(field.text())) {
      out[field.text()] = value.to_json();
    } else if (_is_agent_specific_key(field) && value.is_mapping()) {
      const std::string agent_id = _resolve_config_key(
          field, registries.agent_registry,
          "Agent-specific runtime_config provided but no agent_registry is available to resolve key: ",
          "Unable to resolve agent-specific runtime_config key: ");
      out[agent_id] = _normalize_standard_config(value.as_map(), registries.tool_registry,
                                                 registries.mcp_registry, "agent '" + agent_id + "'");
    } else {
      log().warning("Unknown field '%s' in runtime_config, ignoring", field.text_form());
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Local names

std::string _get_name_from_class(const ObjectView& cls) {
  try {
    if (auto name = cls.get_attribute("name");
        name && !name->callable() && name->value.is_string() && !name->value.get<std::string>().empty()) {
      return name->value.get<std::string>();
    }
  } catch (const base::AttributeError&) {
  }
  if (auto def = cls.declared_field_default("name");
      def && def->is_string() && !def->get<std::string>().empty()) {
    return def->get<std::string>();
  }
  return cls.class_name();
}

std::optional<std::string> get_name_from_key(const ConfigKeyInput& key) {
  if (!key.is_text() && key.object()->is_class()) return _get_name_from_class(*key.object());
  if (key.is_text()) {
    if (is_uuid(key.text())) {
      log().warning("UUID '%s' not supported in local mode, skipping", key.text());
      return std::nullopt;
    }
    return key.text();
  }
  std::optional<Attribute> name;
  try {
    name = key.object()->get_attribute("name");
  } catch (const base::AttributeError&) {
  }
  if (name && !name->callable() && name->value.is_string() &&
      !name->value.get<std::string>().empty()) {
    return name->value.get<std::string>();
  }
  throw base::ValueError("Unable to resolve config key: " + key.repr());
}

RuntimeConfigDict normalize_local_config_keys(const std::optional<RuntimeConfigDict>& config) {
  RuntimeConfigDict out;
  if (!config) return out;
  for (const auto& [key, value] : *config) {
    if (auto name = get_name_from_key(key)) out.set(*name, value);
  }
  return out;
}

RuntimeConfigDict merge_configs(const std::vector<std::optional<RuntimeConfigDict>>& configs) {
  RuntimeConfigDict out;
  for (const auto& config : configs) {
    if (!config || config->empty()) continue;
    for (const auto& [key, value] : *config) out.set(key, value);
  }
  return out;
}

base::Json merge_configs(const std::vector<base::Json>& configs) {
  base::Json out = base::Json::object();
  for (const auto& config : configs) {
    if (!config.is_object()) continue;
    for (auto it = config.begin(); it != config.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

}  // namespace rovid_uve
