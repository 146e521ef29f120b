// Run-time configuration keys.
//
// A run's `runtime_config` overrides the settings of tools, MCP servers and
// agents for that run. Its keys come in whatever form the caller holds: a
// resource object (Agent, Tool, MCP, a platform record), a tool or agent
// class, a name or a platform id. For runs on the platform every key becomes
// the resource's id (taken from the key, else asked of a deploy registry);
// for local runs every key becomes the resource's name. merge_configs layers
// several such mappings, later ones winning.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

// A key of a run-time configuration: a text or an object (instance or class).
class ConfigKeyInput {
 public:
  ConfigKeyInput(std::string text) : key_(std::move(text)) {}         // NOLINT: implicit by design
  ConfigKeyInput(const char* text) : key_(std::string(text)) {}       // NOLINT
  template <class T>
    requires std::is_base_of_v<ObjectView, T>
  ConfigKeyInput(std::shared_ptr<T> object) : key_(ObjectPtr(std::move(object))) {}  // NOLINT

  bool is_text() const noexcept { return key_.index() == 0; }
  const std::string& text() const { return std::get<0>(key_); }
  const ObjectView* object() const noexcept {
    return is_text() ? nullptr : std::get<1>(key_).get();
  }
  const ObjectPtr& object_ptr() const { return std::get<1>(key_); }

  // Messages: a text between single quotes; an object as it presents itself.
  std::string repr() const;
  // Warnings: a text as it stands; an object as it presents itself.
  std::string text_form() const;

  // Same text, or the very same object.
  friend bool operator==(const ConfigKeyInput& a, const ConfigKeyInput& b);

 private:
  std::variant<std::string, ObjectPtr> key_;
};

class RuntimeConfigDict;

// A value of a run-time configuration: plain data or a keyed mapping.
class RuntimeConfigValue {
 public:
  RuntimeConfigValue() : value_(base::Json(nullptr)) {}
  RuntimeConfigValue(base::Json value) : value_(std::move(value)) {}  // NOLINT
  RuntimeConfigValue(RuntimeConfigDict map);  // NOLINT
  RuntimeConfigValue(const char* text) : value_(base::Json(text)) {}  // NOLINT

  bool is_keyed_map() const noexcept { return value_.index() == 1; }
  // A JSON mapping or a keyed mapping.
  bool is_mapping() const;
  bool is_null() const;
  const base::Json& json() const { return std::get<0>(value_); }
  // The mapping view (JSON mappings keyed by their texts).
  RuntimeConfigDict as_map() const;
  base::Json to_json() const;
  // The very same value (same keyed mapping object, or equal plain data).
  friend bool operator==(const RuntimeConfigValue& a, const RuntimeConfigValue& b);

 private:
  std::variant<base::Json, std::shared_ptr<const RuntimeConfigDict>> value_;
};

// An ordered mapping whose keys may be texts or objects. Storing an existing
// key again replaces the value in its first place. Keys are indexed, so
// building one from a large mapping stays linear.
class RuntimeConfigDict {
 public:
  using Entry = std::pair<ConfigKeyInput, RuntimeConfigValue>;

  RuntimeConfigDict() = default;
  RuntimeConfigDict(std::initializer_list<Entry> entries);
  // Each member of a JSON mapping, keyed by its text.
  static RuntimeConfigDict from_json(const base::Json& mapping);

  void set(const ConfigKeyInput& key, RuntimeConfigValue value);
  const RuntimeConfigValue* find(const ConfigKeyInput& key) const;
  bool empty() const noexcept;
  std::size_t size() const noexcept;
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Text keys as they stand, object keys in their text form.
  base::Json to_json() const;

 private:
  // The position of `key` in entries_, if stored.
  std::optional<std::size_t> position(const ConfigKeyInput& key) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> text_index_;
  std::unordered_map<const ObjectView*, std::size_t> object_index_;
};

inline RuntimeConfigValue::RuntimeConfigValue(RuntimeConfigDict map)
    : value_(std::make_shared<const RuntimeConfigDict>(std::move(map))) {}

// Defined once the entries' value type is complete.
inline bool RuntimeConfigDict::empty() const noexcept { return entries_.empty(); }
inline std::size_t RuntimeConfigDict::size() const noexcept { return entries_.size(); }

// Resolves a key to its platform object (finding, uploading, creating or
// deploying it as its kind requires). The object's `id` attribute is used.
class RuntimeConfigRegistry {
 public:
  virtual ~RuntimeConfigRegistry() = default;
  virtual ObjectPtr resolve(const ConfigKeyInput& key) = 0;
};

struct RuntimeConfigRegistries {
  RuntimeConfigRegistry* tool_registry = nullptr;
  RuntimeConfigRegistry* mcp_registry = nullptr;
  RuntimeConfigRegistry* agent_registry = nullptr;
};

// The configuration keyed by platform ids, or nothing for nothing.
// base::ValueError for a key that cannot be resolved.
std::optional<base::Json> normalize_runtime_config_keys(const std::optional<RuntimeConfigDict>& runtime_config,
                                                        const RuntimeConfigRegistries& registries);

// The mapping keyed by names; id keys are left out with a warning.
RuntimeConfigDict normalize_local_config_keys(const std::optional<RuntimeConfigDict>& config);

// The name a key stands for, or nothing for an id text.
std::optional<std::string> get_name_from_key(const ConfigKeyInput& key);

// Shallow merge, lowest priority first; null and empty arguments skipped.
RuntimeConfigDict merge_configs(const std::vector<std::optional<RuntimeConfigDict>>& configs);
base::Json merge_configs(const std::vector<base::Json>& configs);

}  // namespace rovid_uve
