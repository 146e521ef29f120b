// The four ways the system builds a RichStreamRenderer when a caller hands
// in none: the default, verbose, minimal and silent renderers. A factory
// starts from its preset settings, lays the caller's overrides over them,
// picks a console and builds the renderer. RendererFactoryOptions holds the
// inputs once, so a caller can hand them to whichever factory it picks.
//
//   auto renderer = make_minimal_renderer({.cfg_overrides = Json{{"live", true}}});
//   RendererFactoryOptions options{.verbose = true};
//   auto same = options.build(RendererFactory::minimal);   // verbose dropped
//
// print_panel prints one boxed text in a single call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace rovid_uve {

// Settings by field name, laid over a preset in the mapping's order. Keys
// that name no setting are skipped; a value that does not fit its field
// (a text for a flag, say) is skipped too.
using ConfigOverrides = base::Json;

struct DefaultRendererArgs {
  std::shared_ptr<console::Console> console;
  std::optional<ConfigOverrides> cfg_overrides;
  bool verbose = false;
  std::shared_ptr<TranscriptBuffer> transcript_buffer;
  std::optional<RendererCallbacks> callbacks;
};

struct RendererArgs {
  std::shared_ptr<console::Console> console;
  std::optional<ConfigOverrides> cfg_overrides;
  std::shared_ptr<TranscriptBuffer> transcript_buffer;
  std::optional<RendererCallbacks> callbacks;
};

// All settings at their defaults; verbose as asked (off by default).
std::unique_ptr<RichStreamRenderer> make_default_renderer(DefaultRendererArgs args = {});
// live on, append_finished_snapshots off; verbose.
std::unique_ptr<RichStreamRenderer> make_verbose_renderer(RendererArgs args = {});
// live, persist_live and render_thinking off.
std::unique_ptr<RichStreamRenderer> make_minimal_renderer(RendererArgs args = {});
// As minimal; without a console, one that writes into its own in-memory
// buffer and is no terminal, so nothing reaches the screen.
std::unique_ptr<RichStreamRenderer> make_silent_renderer(RendererArgs args = {});

enum class RendererFactory { default_renderer, verbose, minimal, silent };

// The inputs of a factory call; unset fields are not passed.
struct RendererFactoryOptions {
  std::shared_ptr<console::Console> console;
  std::optional<ConfigOverrides> cfg_overrides;
  std::optional<bool> verbose;
  std::shared_ptr<TranscriptBuffer> transcript_buffer;
  std::optional<RendererCallbacks> callbacks;

  // Calls the factory with the set options it takes: only the default
  // factory takes `verbose`.
  std::unique_ptr<RichStreamRenderer> build(RendererFactory factory) const;
};

struct PrintPanelOptions {
  std::optional<std::string> title;  // markup
  std::string border_style = "blue";
  std::pair<int, int> padding = {1, 2};  // lines, columns
  // None: a new console on the standard output.
  std::shared_ptr<console::Console> console;
};

// Prints `content` (markup) in a panel of the system's look.
void print_panel(const std::string& content, const PrintPanelOptions& options = {});

namespace factory_detail {
// A copy of `base` with the overrides applied; `base` is not changed.
RendererConfig build_config(const RendererConfig& base, const std::optional<ConfigOverrides>& overrides = std::nullopt);
}  // namespace factory_detail

}  // namespace rovid_uve
