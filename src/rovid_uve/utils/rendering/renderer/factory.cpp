#include "rovid_uve/utils/rendering/renderer/factory.hpp"

#include <cmath>
#include <limits>

#include "base/pyrepr.hpp"
#include "console/io.hpp"
#include "console/panel.hpp"
#include "console/style.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve {

namespace factory_detail {
namespace {

using base::Json;

bool set_flag(bool& field, const Json& value) {
  if (!value.is_boolean()) return false;
  field = value.get<bool>();
  return true;
}

bool set_number(double& field, const Json& value) {
  if (!value.is_number()) return false;
  field = value.get<double>();
  return true;
}

bool set_count(std::optional<int>& field, const Json& value) {
  if (value.is_null()) {
    field.reset();
    return true;
  }
  if (!value.is_number_integer()) return false;
  const auto count = value.get<long long>();
  if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max()) return false;
  field = static_cast<int>(count);
  return true;
}

bool apply(RendererConfig& cfg, std::string_view key, const Json& value) {
  if (key == "refresh_debounce") return set_number(cfg.refresh_debounce, value);
  if (key == "render_thinking") return set_flag(cfg.render_thinking, value);
  if (key == "live") return set_flag(cfg.live, value);
  if (key == "persist_live") return set_flag(cfg.persist_live, value);
  if (key == "summary_display_window") return set_count(cfg.summary_display_window, value);
  if (key == "summary_max_steps") return set_count(cfg.summary_max_steps, value);
  if (key == "append_finished_snapshots") return set_flag(cfg.append_finished_snapshots, value);
  if (key == "snapshot_max_chars") return set_count(cfg.snapshot_max_chars, value);
  if (key == "snapshot_max_lines") return set_count(cfg.snapshot_max_lines, value);
  return false;
}

}  // namespace

RendererConfig build_config(const RendererConfig& base, const std::optional<ConfigOverrides>& overrides) {
  RendererConfig cfg = base;
  if (overrides && overrides->is_object()) {
    for (const auto& [key, value] : overrides->items()) apply(cfg, key, value);
  }
  return cfg;
}

}  // namespace factory_detail

namespace {

RendererConfig quiet_preset() {
  RendererConfig cfg;
  cfg.live = false;
  cfg.persist_live = false;
  cfg.render_thinking = false;
  return cfg;
}

std::unique_ptr<RichStreamRenderer> build(const RendererConfig& preset, RendererArgs args, bool verbose,
                                          std::shared_ptr<console::Console> fallback_console) {
  return std::make_unique<RichStreamRenderer>(RichStreamRendererOptions{
      .console = args.console ? std::move(args.console) : std::move(fallback_console),
      .cfg = factory_detail::build_config(preset, args.cfg_overrides),
      .verbose = verbose,
      .transcript_buffer = std::move(args.transcript_buffer),
      .callbacks = std::move(args.callbacks)});
}

std::shared_ptr<console::Console> stdout_console_unless(const std::shared_ptr<console::Console>& given) {
  return given ? nullptr : std::make_shared<console::Console>();
}

}  // namespace

std::unique_ptr<RichStreamRenderer> make_default_renderer(DefaultRendererArgs args) {
  const bool verbose = args.verbose;
  auto fallback = stdout_console_unless(args.console);
  return build(RendererConfig{},
               {std::move(args.console), std::move(args.cfg_overrides), std::move(args.transcript_buffer),
                std::move(args.callbacks)},
               verbose, std::move(fallback));
}

std::unique_ptr<RichStreamRenderer> make_verbose_renderer(RendererArgs args) {
  RendererConfig preset;
  preset.live = true;
  preset.append_finished_snapshots = false;
  auto fallback = stdout_console_unless(args.console);
  return build(preset, std::move(args), true, std::move(fallback));
}

std::unique_ptr<RichStreamRenderer> make_minimal_renderer(RendererArgs args) {
  auto fallback = stdout_console_unless(args.console);
  return build(quiet_preset(), std::move(args), false, std::move(fallback));
}

std::unique_ptr<RichStreamRenderer> make_silent_renderer(RendererArgs args) {
  std::shared_ptr<console::Console> fallback;
  if (!args.console) {
    // A fresh in-memory buffer that nothing reads: what is printed is dropped.
    fallback = std::make_shared<console::Console>(
        console::ConsoleOptions{.force_terminal = false, .io = std::make_shared<console::StringIO>()});
  }
  return build(quiet_preset(), std::move(args), false, std::move(fallback));
}

std::unique_ptr<RichStreamRenderer> RendererFactoryOptions::build(RendererFactory factory) const {
  RendererArgs args{console, cfg_overrides, transcript_buffer, callbacks};
  switch (factory) {
    case RendererFactory::default_renderer: {
      DefaultRendererArgs with_verbose{console, cfg_overrides, verbose.value_or(false), transcript_buffer, callbacks};
      return make_default_renderer(std::move(with_verbose));
    }
    case RendererFactory::verbose:
      return make_verbose_renderer(std::move(args));
    case RendererFactory::minimal:
      return make_minimal_renderer(std::move(args));
    case RendererFactory::silent:
      return make_silent_renderer(std::move(args));
  }
  return make_default_renderer();
}

void print_panel(const std::string& content, const PrintPanelOptions& options) {
  const auto console = options.console ? options.console : std::make_shared<console::Console>();
  console::PanelOptions panel;
  if (options.title) panel.title = console::title_markup(*options.title);
  panel.border_style = console::Style::parse(options.border_style);
  panel.padding = console::Padding(options.padding.first, options.padding.second);
  console->print(ZIDPanel(content, std::move(panel)));
}

}  // namespace rovid_uve
