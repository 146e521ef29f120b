// The arguments of an agent operation as one ordered mapping.
//
// Values are plain data, or caller objects that plain data cannot hold: a
// tool, MCP or agent handle, or a list of references mixing handles, id
// texts and mappings. The patch operation also marks an argument that was
// not given (distinct from null, never sent).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/payloads/agent/requests.hpp"
#include "rovid_uve/models/model.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

class ArgValue {
 public:
  ArgValue() : value_(base::Json(nullptr)) {}
  ArgValue(base::Json data) : value_(std::move(data)) {}  // NOLINT: implicit by design
  ArgValue(const char* text) : value_(base::Json(text)) {}  // NOLINT
  ArgValue(std::string text) : value_(base::Json(std::move(text))) {}  // NOLINT
  ArgValue(ObjectPtr object) : value_(std::move(object)) {}  // NOLINT
  ArgValue(RefList items) : value_(std::move(items)) {}  // NOLINT
  template <class T>
    requires std::is_arithmetic_v<T>
  ArgValue(T number) : value_(base::Json(number)) {}  // NOLINT
  ArgValue(Model model) : value_(std::make_shared<const Model>(std::move(model))) {}  // NOLINT

  // The marker of an argument that was not given.
  static ArgValue patch_unset();

  bool is_patch_unset() const noexcept { return std::holds_alternative<Unset>(value_); }
  bool is_null() const noexcept;
  bool is_list() const noexcept;
  // A list (of any form) with no items.
  bool is_empty_list() const noexcept;
  const ObjectView* object() const noexcept;
  const Model* model() const noexcept;

  // The items of a list; one item for any other value.
  RefList items() const;
  // The value as plain data. TypeError when it holds a caller object.
  base::Json json() const;
  // A text value, or nothing.
  std::optional<std::string> text() const;

 private:
  struct Unset {};
  std::variant<base::Json, ObjectPtr, RefList, std::shared_ptr<const Model>, Unset> value_;
};

// Keys in insertion order; setting an existing key keeps its place.
class ArgMap {
 public:
  ArgMap() = default;
  ArgMap(std::initializer_list<std::pair<std::string, ArgValue>> entries);
  // The members of a JSON object, as plain values.
  static ArgMap from_json(const base::Json& object);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  bool contains(std::string_view key) const;
  const ArgValue* find(std::string_view key) const;
  ArgValue* find(std::string_view key);
  void set(std::string key, ArgValue value);
  void erase(std::string_view key);

  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  // The plain-data entries as a JSON object. TypeError when one holds a
  // caller object.
  base::Json to_json() const;

 private:
  void reindex();
  std::vector<std::pair<std::string, ArgValue>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace rovid_uve
