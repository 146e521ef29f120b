#include "rovid_uve/client/agent_args.hpp"

#include "base/errors.hpp"

namespace rovid_uve {

ArgValue ArgValue::patch_unset() {
  ArgValue value;
  value.value_ = Unset{};
  return value;
}

bool ArgValue::is_null() const noexcept {
  const auto* data = std::get_if<base::Json>(&value_);
  return data != nullptr && data->is_null();
}

bool ArgValue::is_list() const noexcept {
  if (std::holds_alternative<RefList>(value_)) return true;
  const auto* data = std::get_if<base::Json>(&value_);
  return data != nullptr && data->is_array();
}

bool ArgValue::is_empty_list() const noexcept {
  if (const auto* list = std::get_if<RefList>(&value_)) return list->empty();
  const auto* data = std::get_if<base::Json>(&value_);
  return data != nullptr && data->is_array() && data->empty();
}

const ObjectView* ArgValue::object() const noexcept {
  const auto* object = std::get_if<ObjectPtr>(&value_);
  return object != nullptr ? object->get() : nullptr;
}

RefList ArgValue::items() const {
  if (const auto* list = std::get_if<RefList>(&value_)) return *list;
  if (const auto* object = std::get_if<ObjectPtr>(&value_)) return RefList{RefItem(*object)};
  if (const auto* data = std::get_if<base::Json>(&value_); data != nullptr && data->is_array()) {
    return RefList(data->begin(), data->end());
  }
  return RefList{RefItem(json())};
}

base::Json ArgValue::json() const {
  if (const auto* data = std::get_if<base::Json>(&value_)) return *data;
  if (const auto* list = std::get_if<RefList>(&value_)) {
    base::Json out = base::Json::array();
    for (const RefItem& item : *list) {
      if (item.object() != nullptr) throw base::TypeError("a " + item.object()->class_name() + " object is not plain data");
      out.push_back(item.value());
    }
    return out;
  }
  if (const ObjectView* o = object()) throw base::TypeError("a " + o->class_name() + " object is not plain data");
  if (model() != nullptr) throw base::TypeError("a Model object is not plain data");
  throw base::TypeError("an argument that was not given has no value");
}

const Model* ArgValue::model() const noexcept {
  const auto* model = std::get_if<std::shared_ptr<const Model>>(&value_);
  return model != nullptr ? model->get() : nullptr;
}

std::optional<std::string> ArgValue::text() const {
  const auto* data = std::get_if<base::Json>(&value_);
  if (data == nullptr || !data->is_string()) return std::nullopt;
  return data->get<std::string>();
}

ArgMap::ArgMap(std::initializer_list<std::pair<std::string, ArgValue>> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

ArgMap ArgMap::from_json(const base::Json& object) {
  ArgMap out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it) out.set(it.key(), ArgValue(it.value()));
  return out;
}

bool ArgMap::contains(std::string_view key) const { return index_.contains(std::string(key)); }

const ArgValue* ArgMap::find(std::string_view key) const {
  const auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

ArgValue* ArgMap::find(std::string_view key) {
  const auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void ArgMap::set(std::string key, ArgValue value) {
  if (ArgValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
}

void ArgMap::erase(std::string_view key) {
  const auto it = index_.find(std::string(key));
  if (it == index_.end()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindex();
}

void ArgMap::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

base::Json ArgMap::to_json() const {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : entries_) out[key] = value.json();
  return out;
}

}  // namespace rovid_uve
