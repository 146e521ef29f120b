// Preferences of the full-screen front end, in the "tui" section of the
// configuration file:
//
//   tui:
//     theme: {mode: auto|light|dark, name: <theme>|default}
//     keybinds: {leader: ctrl+x, overrides: {<text>: <text>}}
//     mouse_capture: false
//
// Reading never fails on a value: a wrong type, case or blank falls back to
// the default. An update merges a patch into the section and writes the
// whole configuration back through the account store, holding its lock from
// the load to the save; every key outside the patched part stays.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "rovid_uve/cli/account_store.hpp"

namespace rovid_uve::cli {

// "auto", "light" or "dark".
using ThemeModeValue = std::string;

struct TUISettings {
  ThemeModeValue theme_mode = "auto";
  std::optional<std::string> theme_name;  // none: the mode's default theme
  std::string leader = "ctrl+x";
  base::Json keybind_overrides = base::Json::object();  // text -> text, stored order
  bool mouse_capture = false;
  bool operator==(const TUISettings&) const = default;
};

struct TUIStoreOption {
  // None: the process-wide store.
  std::shared_ptr<const AccountStore> store;
};

TUISettings load_tui_settings(const TUIStoreOption& options = {});

// Merges `patch` (shaped like the "tui" section) into it and saves.
void update_tui_settings(const base::Json& patch, const TUIStoreOption& options = {});

// Saves tui.theme.mode (a mode outside the three is "auto") and
// tui.theme.name (no name, or a blank one, is "default"; others trimmed).
void persist_tui_theme(std::string_view mode, const std::optional<std::string>& name,
                       const TUIStoreOption& options = {});

namespace detail {
// Deep merge: mappings merged key by key, anything else replaced.
base::Json merge_dict(const base::Json& base, const base::Json& patch);
}  // namespace detail

}  // namespace rovid_uve::cli
