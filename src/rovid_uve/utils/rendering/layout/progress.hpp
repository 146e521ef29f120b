// The live view's signs of work: a spinner frame chosen from the monotonic
// clock, elapsed-time texts, the "Working..." indicator, the dim progress
// footer with a trailing animated spinner while any step runs, and the
// naming of tool panels (delegation test and titles).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/group.hpp"
#include "console/spinner.hpp"
#include "console/text.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

// The frame shown in the tenth of a second that the monotonic clock is in.
std::string get_spinner_char();
std::string get_spinner();

// A text followed by a blank and a spinner drawn at the console's time.
class TrailingSpinnerLine : public console::Renderable {
 public:
  TrailingSpinnerLine(console::Text base_text, console::Spinner spinner)
      : base_text_(std::move(base_text)), spinner_(std::move(spinner)) {}

  const console::Text& base_text() const { return base_text_; }
  console::Lines render(const console::RenderOptions& options) const override;
  // Measured with the spinner's first frame.
  console::Measurement measure(const console::RenderOptions& options) const override;

 private:
  console::Text base_text_;
  console::Spinner spinner_;
};

// "1m 5.4s", "2.35s", "250ms" or "<1ms". Throws base::ValueError for a
// value that is not finite.
std::string format_elapsed_time(double elapsed_seconds);

// "Working..." without a start time; else the frame and " Working...", with
// " (<elapsed>)" when the elapsed time is known. The server's figure is used
// once streaming has started.
std::string format_working_indicator(std::optional<double> started_at,
                                     std::optional<double> server_elapsed_time = std::nullopt,
                                     std::optional<double> streaming_started_at = std::nullopt);

// Names starting "delegate_to_" or "delegate_", or holding "sub_agent" in
// any case.
bool is_delegation_tool(std::string_view tool_name);

// "Sub-Agent: <name>" for a delegation; else the name without path and
// extension, underscores as blanks, in title case.
std::string format_tool_title(std::string_view tool_name);

struct ProgressFooterArgs {
  // The live view's state (its streaming start is read); null for none.
  const RendererState* state = nullptr;
  const StepManager* steps = nullptr;
  std::optional<double> started_at;
  std::optional<double> server_elapsed_time;
};

// A group holding one dim TrailingSpinnerLine while a step runs; null when
// every step has ended.
std::shared_ptr<console::Group> build_progress_footer(const ProgressFooterArgs& args);

}  // namespace rovid_uve
