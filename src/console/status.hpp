// A status line: a spinner and a message shown as a transient live region
// while some work runs, gone when it stops.
//
//   {
//     console::Status status(console, console::Text("Fetching agents..."));
//     status.start();
//     fetch();
//   }  // stopped and erased here, also when fetch() throws
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/live.hpp"
#include "console/spinner.hpp"
#include "console/text.hpp"

namespace console {

struct StatusOptions {
  std::string spinner = "dots";
  Style spinner_style = Style::parse("green");
  double speed = 1.0;
  double refresh_per_second = 12.5;
};

class Status {
 public:
  // Throws base::KeyError for an unknown spinner name.
  Status(Console& console, Text status, StatusOptions options = {});
  ~Status() = default;  // the live region stops (and is erased) with it

  void start() { live_.start(); }
  void stop() { live_.stop(); }

  // A new message and/or spinner; the animation goes on where it was.
  void update(std::optional<Text> status = std::nullopt, std::optional<std::string> spinner = std::nullopt);

  const Text& status() const { return status_; }

 private:
  std::shared_ptr<Spinner> make_spinner(const std::string& name) const;

  Text status_;
  StatusOptions options_;
  std::shared_ptr<Spinner> spinner_;
  Live live_;
};

}  // namespace console
