#include "console/status.hpp"

namespace console {

Status::Status(Console& console, Text status, StatusOptions options)
    : status_(std::move(status)),
      options_(std::move(options)),
      spinner_(make_spinner(options_.spinner)),
      live_(console, Content(RenderablePtr(spinner_)),
            LiveOptions{.refresh_per_second = options_.refresh_per_second, .transient = true}) {}

std::shared_ptr<Spinner> Status::make_spinner(const std::string& name) const {
  return std::make_shared<Spinner>(name, SpinnerOptions{.text = status_, .style = options_.spinner_style,
                                                         .speed = options_.speed});
}

void Status::update(std::optional<Text> status, std::optional<std::string> spinner) {
  if (status) status_ = std::move(*status);
  if (spinner) options_.spinner = *spinner;
  auto next = make_spinner(options_.spinner);
  if (auto start = spinner_->start()) next->set_start(*start);
  spinner_ = next;
  live_.update(Content(RenderablePtr(spinner_)), true);
}

}  // namespace console
