#include "rovid_uve/cli/core/rendering.hpp"

#include <any>

#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/object.hpp"
#include "rovid_uve/cli/core/client.hpp"
#include "rovid_uve/cli/context.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/detail/stdout_console.hpp"
#include "rovid_uve/cli/rich_helpers.hpp"

namespace rovid_uve::cli {

namespace {
detail::StdoutConsole& rendering_holder() {
  static detail::StdoutConsole holder;
  return holder;
}
}  // namespace

console::Console& rendering_console() { return rendering_holder().get(); }
std::shared_ptr<console::Console> shared_rendering_console() { return rendering_holder().shared(); }

RunRenderer build_renderer(const Context* ctx, const BuildRendererOptions& options) {
  RunRenderer out;
  out.console = shared_rendering_console();
  if (options.save_path && !options.save_path->empty()) {
    out.capturing = std::make_shared<CapturingConsole>(out.console, true);
  }
  const bool live = options.live.value_or(!options.verbose);
  base::Json overrides = base::Json::object();
  overrides["live"] = live;
  overrides["append_finished_snapshots"] = options.snapshots.value_or(false);
  RendererFactoryOptions factory_options;
  factory_options.console = out.console;
  factory_options.cfg_overrides = overrides;
  if (!options.verbose) factory_options.verbose = options.verbose;
  out.renderer = factory_options.build(options.verbose ? RendererFactory::verbose : RendererFactory::default_renderer);
  if (ctx && ctx->obj) {
    if (const auto* session = ctx->obj->get_if<std::shared_ptr<RendererRegistry>>("_slash_session")) {
      if (*session) (*session)->register_active_renderer(out.renderer.get());
    }
  }
  return out;
}

bool can_use_spinner(const Context* ctx, console::Console& console) {
  if (ctx) {
    bool tty = true;
    if (const std::any* value = get_ctx_value(ctx, "tty")) {
      if (!value->has_value()) tty = false;
      else if (const bool* b = std::any_cast<bool>(value)) tty = *b;
    }
    std::string view = get_view(ctx);
    if (view.empty()) view = "rich";
    for (char& c : view) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!tty || view != "rich") return false;
  }
  return console.is_terminal();
}

ClientWithSpinner::ClientWithSpinner(const Context* ctx, std::string_view message,
                                     console::Console* console_override)
    : client_(get_client(ctx)), spinner_(ctx, message, console_override) {}

SpinnerGuard::SpinnerGuard(const Context* ctx, std::string_view message, console::Console* console_override,
                           std::string spinner, std::string_view spinner_style) {
  console::Console& console = console_override ? *console_override : rendering_console();
  if (!can_use_spinner(ctx, console)) return;
  console::StatusOptions options;
  options.spinner = std::move(spinner);
  options.spinner_style = console::Style::parse(spinner_style.empty() ? ACCENT_STYLE : spinner_style);
  status_ = std::make_unique<console::Status>(console, markup_text(message), options);
  status_->start();
}

SpinnerGuard::~SpinnerGuard() {
  if (status_) status_->stop();
}

void update_spinner(console::Status* status_indicator, std::string_view message) {
  if (status_indicator) status_indicator->update(markup_text(message));
}

void stop_spinner(console::Status* status_indicator) {
  if (status_indicator) status_indicator->stop();
}

}  // namespace rovid_uve::cli
