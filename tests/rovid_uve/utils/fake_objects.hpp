// Scriptable objects for the reference, export and run-time configuration
// helpers: attributes, stored attribute maps, declared fields and slots and
// an attribute listing are set per test.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace zid_test {

class FakeObject : public rovid_uve::ObjectView {
 public:
  explicit FakeObject(std::string cls = "Thing") : cls_(std::move(cls)) {}

  // Builder helpers.
  FakeObject& attr(const std::string& name, base::Json value) {
    attrs_[name] = rovid_uve::Attribute::of(std::move(value));
    return *this;
  }
  FakeObject& method(const std::string& name, std::function<base::Json()> fn) {
    attrs_[name] = rovid_uve::Attribute::method(std::move(fn));
    return *this;
  }
  FakeObject& failing(const std::string& name) {
    failing_.push_back(name);
    return *this;
  }
  FakeObject& stored(rovid_uve::AttributeMap map) {
    stored_ = std::move(map);
    for (auto& [k, v] : *stored_) attrs_[k] = v;
    return *this;
  }

  std::vector<std::string> fields;
  std::vector<std::string> slots;
  std::vector<std::string> listing;
  bool klass = false;
  bool agent = false;
  std::optional<base::Json> name_default;
  std::string shown;

  std::string class_name() const override { return cls_; }
  std::optional<rovid_uve::Attribute> get_attribute(std::string_view name) const override {
    for (const auto& f : failing_)
      if (f == name) throw base::RuntimeError("cannot read " + f);
    auto it = attrs_.find(std::string(name));
    if (it == attrs_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<rovid_uve::AttributeMap> instance_attributes() const override { return stored_; }
  std::vector<std::string> declared_fields() const override { return fields; }
  std::vector<std::string> declared_slots() const override { return slots; }
  std::vector<std::string> attribute_listing() const override { return listing; }
  bool is_class() const override { return klass; }
  bool is_agent_instance() const override { return agent; }
  std::optional<base::Json> declared_field_default(std::string_view field) const override {
    if (field == "name") return name_default;
    return std::nullopt;
  }
  std::string repr() const override { return shown.empty() ? ObjectView::repr() : shown; }

 private:
  std::string cls_;
  std::map<std::string, rovid_uve::Attribute> attrs_;
  std::vector<std::string> failing_;
  std::optional<rovid_uve::AttributeMap> stored_;
};

inline std::shared_ptr<FakeObject> make(std::string cls = "Thing") {
  return std::make_shared<FakeObject>(std::move(cls));
}

}  // namespace zid_test
