#include "rovid_uve/cli/tui_settings.hpp"

#include "base/ascii.hpp"
#include "base/pytext.hpp"

namespace rovid_uve::cli {
namespace {
using base::Json;

std::shared_ptr<const AccountStore> store_of(const TUIStoreOption& options) {
  return options.store ? options.store : get_account_store();
}

Json as_dict(const Json& value) { return value.is_object() ? value : Json::object(); }

Json member_dict(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? Json::object() : as_dict(*it);
}

std::string coerce_theme_mode(const Json* value) {
  if (value && value->is_string()) {
    const std::string mode = base::ascii::lower(base::pytext::strip_view(value->get_ref<const std::string&>()));
    if (mode == "auto" || mode == "light" || mode == "dark") return mode;
  }
  return "auto";
}

std::optional<std::string> normalize_theme_name(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const std::string_view name = base::pytext::strip_view(value->get_ref<const std::string&>());
  if (name.empty() || base::ascii::lower(name) == "default") return std::nullopt;
  return std::string(name);
}

std::string serialize_theme_name(const std::optional<std::string>& name) {
  if (!name) return "default";
  const std::string_view trimmed = base::pytext::strip_view(*name);
  return trimmed.empty() ? "default" : std::string(trimmed);
}

Json coerce_keybind_overrides(const Json* value) {
  Json out = Json::object();
  if (!value || !value->is_object()) return out;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (it.value().is_string()) out[it.key()] = it.value();
  }
  return out;
}

const Json* find(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

namespace detail {

Json merge_dict(const Json& base, const Json& patch) {
  Json merged = base;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const auto current = merged.find(it.key());
    if (it.value().is_object() && current != merged.end() && current->is_object()) {
      Json inner = merge_dict(*current, it.value());
      *current = std::move(inner);
    } else {
      merged[it.key()] = it.value();
    }
  }
  return merged;
}

}  // namespace detail

TUISettings load_tui_settings(const TUIStoreOption& options) {
  const Json config = store_of(options)->load_config();
  const Json tui = member_dict(config, "tui");
  const Json theme = member_dict(tui, "theme");
  const Json keybinds = member_dict(tui, "keybinds");
  TUISettings settings;
  settings.theme_mode = coerce_theme_mode(find(theme, "mode"));
  settings.theme_name = normalize_theme_name(find(theme, "name"));
  if (const Json* leader = find(keybinds, "leader");
      leader && leader->is_string() && !base::pytext::strip_view(leader->get_ref<const std::string&>()).empty()) {
    settings.leader = leader->get<std::string>();
  }
  settings.keybind_overrides = coerce_keybind_overrides(find(keybinds, "overrides"));
  const Json* mouse = find(tui, "mouse_capture");
  settings.mouse_capture = mouse && mouse->is_boolean() && mouse->get<bool>();
  return settings;
}

void update_tui_settings(const Json& patch, const TUIStoreOption& options) {
  store_of(options)->update_config([&](Json& config) {
    const Json existing = member_dict(config, "tui");
    config["tui"] = detail::merge_dict(existing, patch.is_object() ? patch : Json::object());
    return true;
  });
}

void persist_tui_theme(std::string_view mode, const std::optional<std::string>& name,
                       const TUIStoreOption& options) {
  const Json mode_value(std::string{mode});
  Json theme = Json::object();
  theme["mode"] = coerce_theme_mode(&mode_value);
  theme["name"] = serialize_theme_name(name);
  Json patch = Json::object();
  patch["theme"] = std::move(theme);
  update_tui_settings(patch, options);
}

}  // namespace rovid_uve::cli
