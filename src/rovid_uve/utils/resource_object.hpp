// The object model that resource handles and platform records offer to the
// reference, export and run-time configuration helpers.
//
// Resource handles (agents, tools, MCP servers), platform records and
// classes of tools or agents implement ObjectView so that the helpers can
// read attributes by name, list what an object holds and tell classes from
// instances, without depending on those types.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve {

// One attribute read from an object: a stored value, or something that can
// be called (a method, a function, a class).
struct Attribute {
  base::Json value;
  // Set for callables; calling it may throw.
  std::function<base::Json()> call;

  bool callable() const noexcept { return static_cast<bool>(call); }

  static Attribute of(base::Json v) { return Attribute{std::move(v), {}}; }
  static Attribute method(std::function<base::Json()> fn) {
    return Attribute{base::Json(nullptr), std::move(fn)};
  }
};

// Attributes in the order they were first set.
using AttributeMap = std::vector<std::pair<std::string, Attribute>>;

class ObjectView {
 public:
  virtual ~ObjectView() = default;

  // The class's own name ("Agent", "Tool", ...); for a class, its name.
  virtual std::string class_name() const = 0;

  // Reads an attribute: nothing when the object has no attribute of that
  // name; throws when reading fails.
  virtual std::optional<Attribute> get_attribute(std::string_view name) const = 0;

  // The attributes stored on the object itself, or nothing when it keeps
  // none (may throw).
  virtual std::optional<AttributeMap> instance_attributes() const { return std::nullopt; }
  // Names the class declares with a type, in declaration order (may throw).
  virtual std::vector<std::string> declared_fields() const { return {}; }
  // Fixed attribute names the class reserves, in declaration order (may throw).
  virtual std::vector<std::string> declared_slots() const { return {}; }
  // Every name the object answers to, alphabetical (may throw).
  virtual std::vector<std::string> attribute_listing() const { return {}; }

  // A class given by reference rather than an instance.
  virtual bool is_class() const { return false; }
  // An instance of the agent definition class or of a subclass of it.
  virtual bool is_agent_instance() const { return false; }
  // For a class: the default of its declared field `name`, if any.
  virtual std::optional<base::Json> declared_field_default(std::string_view /*field*/) const {
    return std::nullopt;
  }

  // How the object presents itself in messages.
  virtual std::string repr() const { return "<" + class_name() + " object>"; }
};

using ObjectPtr = std::shared_ptr<const ObjectView>;

}  // namespace rovid_uve
