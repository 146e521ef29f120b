// `zid accounts show`: one profile as a panel or a JSON object.
#include "base/pyrepr.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::cli::commands::accounts {

namespace detail {

std::vector<std::string> build_account_display_lines(std::string_view name, std::string_view api_url,
                                                     std::string_view masked_key, std::string_view config_path,
                                                     bool is_active, const base::Json& metadata) {
  const std::string label_open = "[" + std::string(SUCCESS_STYLE) + "]";
  auto line = [&](std::string_view label, std::string_view value) {
    return label_open + std::string(label) + "[/]: " + console::escape(value);
  };
  std::vector<std::string> lines;
  lines.push_back(line("Name", std::string(name) + (is_active ? " (active)" : "")));
  lines.push_back(line("API URL", api_url.empty() ? "not set" : api_url));
  lines.push_back(line("Key", masked_key.empty() ? "not set" : masked_key));
  lines.push_back(line("Config", config_path));
  for (const auto& [key, label] : kMetadataLabels) {
    if (!metadata.is_object()) break;
    const auto it = metadata.find(key);
    if (it == metadata.end() || !base::py_truthy(*it)) continue;
    lines.push_back(line(label, base::py_str(*it)));
  }
  return lines;
}

}  // namespace detail

void show_account(Context&, const ShowAccountParams& params) {
  using base::Json;
  try {
    const auto store = get_account_store();
    const std::optional<Json> account = store->get_account(params.name);
    if (!detail::has_profile(account)) detail::refuse("Error: Account '" + params.name + "' not found.");

    const std::string api_url = detail::field_text(*account, "api_url");
    const std::string masked_key = detail::mask_api_key(detail::optional_field(*account, "api_key"));
    const std::optional<std::string> active = store->get_active_account();
    const bool is_active = active && *active == params.name;
    const std::string config_path_raw = store->config_file().string();

    Json metadata = Json::object();
    for (const auto& [key, label] : detail::kMetadataLabels) {
      const auto it = account->is_object() ? account->find(key) : account->end();
      metadata[std::string(key)] = it != account->end() ? *it : Json(nullptr);
    }

    if (params.output_json) {
      detail::write_json(detail::build_account_json_payload(params.name, Json(api_url), masked_key,
                                                            config_path_raw, is_active, metadata));
      return;
    }
    const auto lines = detail::build_account_display_lines(
        params.name, api_url, masked_key, detail::format_config_path(config_path_raw), is_active, metadata);
    std::string body;
    for (const auto& line : lines) body += (body.empty() ? "" : "\n") + line;
    detail::console().print(ZIDPanel(body, {.title = console::title_markup("ZID Account"),
                                            .border_style = console::Style::parse(ACCENT_STYLE)}));
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
}

}  // namespace rovid_uve::cli::commands::accounts
