// A host of the transcript view for tests and benchmarks of the Ctrl+T
// toggle: a capture console, its own renderer state, and nothing to do for
// the live display or the summary. Hosts that count or lock toggles
// override toggle_transcript_mode() themselves.
#pragma once

#include <memory>

#include "console/console.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

namespace zid_test {

class TranscriptHost : public rovid_uve::TranscriptModeMixin {
 public:
  TranscriptHost() : console_(console::Console::capture(100)) {}
  const std::shared_ptr<console::Console>& console() const override { return console_; }
  rovid_uve::RendererState& state() override { return state_; }
  void apply_verbosity(bool) override {}

 protected:
  void stop_live_display() override {}
  void render_summary_static_sections() override {}
  void render_summary_after_transcript_toggle() override {}

 private:
  std::shared_ptr<console::Console> console_;
  rovid_uve::RendererState state_;
};

}  // namespace zid_test
