// Test support for the layout: step trees put together by hand, and
// renderables drawn to text at a fixed time.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "console/console.hpp"
#include "console/spinner.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve::layout_testing {

// Adds a step to the tree, under `parent` or at the top, without any event
// logic: the tree holds exactly what a test puts in.
inline StepPtr add_step(StepManager& steps, Step step, const std::optional<std::string>& parent = std::nullopt) {
  step.parent_id = parent;
  auto ptr = std::make_shared<Step>(std::move(step));
  steps.state().step_index[ptr->step_id] = ptr;
  if (parent) {
    steps.state().link_child(*parent, ptr->step_id);
  } else {
    steps.state().link_root(ptr->step_id);
  }
  return ptr;
}

inline Step tool(std::string id, std::string name, std::string status = "finished") {
  return Step{.step_id = std::move(id), .kind = "tool", .name = std::move(name), .status = std::move(status)};
}

// A fixed point on the steady clock: spinners drawn at it show their first
// frame when they were never drawn before.
inline console::Spinner::Clock::time_point fixed_time() {
  return console::Spinner::Clock::time_point(std::chrono::seconds(1000));
}

// What the renderable draws at `width`, as a console with that colour
// system writes it, at the fixed time.
inline std::string draw(const console::Renderable& renderable, int width,
                        console::ColorSystem colors = console::ColorSystem::none) {
  auto out = console::Console::capture(width, colors);
  console::RenderOptions options = out->render_options();
  options.now = fixed_time();
  return out->encode(renderable.render(options));
}

}  // namespace rovid_uve::layout_testing
