// The command line's logging set-up: quiets chatty outside loggers on the
// console and applies the level named in VIRAV_LOG_LEVEL ("DEBUG" turns all
// filtering off).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.hpp"

namespace rovid_uve::runner {

// Logger-name prefixes whose records the console handler drops.
inline const std::vector<std::string> NOISY_LOGGERS = {"transformers", "roza_privacy",
                                                       "google.cloud.aiplatform"};

// Drops records whose logger name starts with one of the prefixes (plain,
// case-sensitive prefix test, no dot boundary), at every level.
class NameFilter {
 public:
  explicit NameFilter(std::vector<std::string> names) : prefixes(std::move(names)) {}
  bool operator()(const base::logging::Record& record) const;

  std::vector<std::string> prefixes;
};

// Idempotent: the filtered handler and the warning filter are added once per
// process, whatever prefixes an existing NameFilter holds. `stream` is where
// the handlers write (standard error).
void setup_cli_logging(std::FILE* stream = stderr);

}  // namespace rovid_uve::runner
