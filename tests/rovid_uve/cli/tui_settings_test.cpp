// Full-screen preferences in the "tui" section of the configuration file.
#include <gtest/gtest.h>

#include "account_test_support.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/tui_settings.hpp"

namespace {

using base::Json;
using rovid_uve::cli::load_tui_settings;
using rovid_uve::cli::TUISettings;

TUISettings settings_for(zid_test::ScratchConfig& scratch, const std::string& tui_yaml) {
  scratch.write("version: 2\ntui: " + tui_yaml + "\n");
  return load_tui_settings();
}

TEST(TuiSettings, DefaultsWithoutASection) {
  zid_test::ScratchConfig scratch;
  EXPECT_EQ(load_tui_settings(), TUISettings{});
  for (const char* tui : {"text", "[1, 2]", "null", "{theme: 3, keybinds: [x]}"}) {
    EXPECT_EQ(settings_for(scratch, tui), TUISettings{}) << tui;
  }
}

TEST(TuiSettings, ValuesAreNormalised) {
  zid_test::ScratchConfig scratch;
  struct Row {
    const char* tui;
    TUISettings want;
  };
  const Row rows[] = {
      {"{theme: {mode: ' Dark ', name: '  vx-light '}}", {.theme_mode = "dark", .theme_name = "vx-light"}},
      {"{theme: {mode: purple, name: DEFAULT}}", {}},
      {"{theme: {mode: 3, name: '   '}}", {}},
      {"{theme: {mode: null, name: 7}}", {}},
      {"{keybinds: {leader: ' ctrl+a '}}", {.leader = " ctrl+a "}},
      {"{keybinds: {leader: '   '}}", {}},
      {"{keybinds: {leader: 5}}", {}},
      {"{keybinds: {overrides: {quit: q, n: 1, help: '?', l: [x]}}}",
       {.keybind_overrides = Json::parse(R"({"quit": "q", "help": "?"})")}},
      {"{keybinds: {overrides: [a, b]}}", {}},
      {"{mouse_capture: true}", {.mouse_capture = true}},
      {"{mouse_capture: 'true'}", {}},
      {"{mouse_capture: 1}", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(settings_for(scratch, row.tui), row.want) << row.tui;
}

TEST(TuiSettings, PersistThemeKeepsEverythingElse) {
  zid_test::ScratchConfig scratch;
  rovid_uve::cli::AccountStore().add_account("a", "ua", "ka");
  Json config = rovid_uve::cli::AccountStore().load_config();
  config["tui"] = Json::parse(R"({"theme": {"name": "x", "accent": "blue"}, "mouse_capture": true})");
  config["extra"] = 1;
  rovid_uve::cli::AccountStore().save_config_updates(config);

  rovid_uve::cli::persist_tui_theme("LIGHT", std::nullopt);
  Json saved = scratch.yaml();
  EXPECT_EQ(saved["tui"], Json::parse(R"({"theme": {"name": "default", "accent": "blue", "mode": "light"},
                                          "mouse_capture": true})"));
  EXPECT_EQ(saved["extra"], 1);
  EXPECT_EQ(saved["accounts"]["a"]["api_key"], "ka");
  EXPECT_EQ(saved["api_key"], "ka");
  EXPECT_EQ(load_tui_settings().theme_name, std::nullopt);

  rovid_uve::cli::persist_tui_theme("sepia", "  Nord ");
  EXPECT_EQ(scratch.yaml()["tui"]["theme"]["mode"], "auto");
  EXPECT_EQ(load_tui_settings().theme_name, "Nord");
}

TEST(TuiSettings, UpdatesMergeDeeplyOrReplace) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\ntui: [old]\n");
  rovid_uve::cli::update_tui_settings(Json::parse(R"({"theme": {"mode": "dark"}})"));
  EXPECT_EQ(scratch.yaml()["tui"], Json::parse(R"({"theme": {"mode": "dark"}})"));
  rovid_uve::cli::update_tui_settings(Json::parse(R"({"theme": {"name": "n"}, "keybinds": null})"));
  EXPECT_EQ(scratch.yaml()["tui"], Json::parse(R"({"theme": {"mode": "dark", "name": "n"}, "keybinds": null})"));
  rovid_uve::cli::update_tui_settings(Json::parse(R"({"theme": "flat"})"));
  EXPECT_EQ(scratch.yaml()["tui"]["theme"], "flat");
  EXPECT_EQ(load_tui_settings().theme_mode, "auto");
}

TEST(TuiSettings, AGivenStoreIsUsed) {
  zid_test::ScratchConfig scratch;
  zid_test::TempDir other("zid-tui");
  auto store = std::make_shared<rovid_uve::cli::AccountStore>(other / "config.yaml");
  rovid_uve::cli::persist_tui_theme("dark", "x", {.store = store});
  EXPECT_EQ(load_tui_settings({.store = store}).theme_mode, "dark");
  EXPECT_EQ(load_tui_settings().theme_mode, "auto");
}

TEST(TuiSettings, StoreErrorsReachTheCaller) {
  zid_test::ScratchConfig scratch;
  scratch.write("tui: [broken\n");
  EXPECT_THROW(load_tui_settings(), rovid_uve::cli::AccountStoreError);
  EXPECT_THROW(rovid_uve::cli::persist_tui_theme("dark", std::nullopt), rovid_uve::cli::AccountStoreError);
  EXPECT_EQ(scratch.text(), "tui: [broken\n");
}

}  // namespace
