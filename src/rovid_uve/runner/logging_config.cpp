#include "rovid_uve/runner/logging_config.hpp"

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/warnings.hpp"

namespace rovid_uve::runner {

namespace logging = base::logging;

bool NameFilter::operator()(const logging::Record& record) const {
  for (const auto& prefix : prefixes)
    if (record.name.starts_with(prefix)) return false;
  return true;
}

void setup_cli_logging(std::FILE* stream) {
  // Level names are ASCII, so only the ASCII letters need upper-casing.
  const std::string level_name = base::ascii::upper(base::env::get_or("VIRAV_LOG_LEVEL", ""));
  if (level_name == "DEBUG") {
    logging::basic_config(logging::DEBUG, stream);
    return;
  }
  if (const auto level = logging::level_from_name(level_name)) logging::basic_config(*level, stream);

  logging::Logger& root = logging::get_logger();
  bool filtered = false;
  for (const auto& handler : root.handlers())
    for (const auto& filter : handler->filters())
      if (filter.target<NameFilter>()) filtered = true;
  if (!filtered) {
    auto handler = std::make_shared<logging::StreamHandler>(stream, "%(message)s");
    handler->add_filter(NameFilter(NOISY_LOGGERS));
    root.add_handler(std::move(handler));
  }

  base::warnings::filter_warnings(
      {base::warnings::Action::ignore, ".*google-cloud-storage.*", base::warnings::Category::Future});
}

}  // namespace rovid_uve::runner
