#include "rovid_uve/cli/core/output.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <mutex>

#include "base/logging.hpp"
#include "rovid_uve/_version.hpp"
#include "rovid_uve/utils/general.hpp"

namespace rovid_uve::cli {

bool is_tty(int fd) { return ::isatty(fd) == 1; }

std::string format_size(std::optional<double> num) {
  if (!num || *num <= 0) return "0B";
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = *num;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  const int digits = unit == 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f%s", digits, value, kUnits[unit]);
  return buffer;
}

std::optional<base::Json> parse_json_line(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = line.find_last_not_of(" \t\n\r\f\v");
  try {
    base::Json value = base::loads(line.substr(first, last - first + 1));
    if (!value.is_object()) return std::nullopt;
    return value;
  } catch (const base::ValueError&) {
    return std::nullopt;
  }
}

base::Json format_datetime_fields(const base::Json& data, const std::vector<std::string>& fields) {
  base::Json out = data;
  if (!out.is_object()) return out;
  for (const auto& field : fields) {
    if (out.contains(field)) out[field] = format_datetime(out[field]);
  }
  return out;
}

namespace {

struct VersionState {
  std::mutex mutex;
  sdk_version_detail::SourceLoader loader;
  bool loaded = false;
  std::optional<sdk_version_detail::VersionSource> source;  // nothing: the load failed
  bool warned = false;
};

VersionState& version_state() {
  static VersionState state;
  return state;
}

sdk_version_detail::VersionSource default_source() {
  return [] { return std::optional<std::string>(rovid_uve::version()); };
}

}  // namespace

std::string sdk_version() {
  VersionState& state = version_state();
  std::unique_lock lock(state.mutex);
  if (!state.loaded) {
    state.loaded = true;
    try {
      state.source = state.loader ? state.loader() : default_source();
    } catch (const std::exception&) {
      state.source.reset();
    }
  }
  if (state.source && *state.source) {
    if (auto version = (*state.source)(); version && !version->empty()) return *version;
  }
  if (!state.warned) {
    state.warned = true;
    lock.unlock();
    base::logging::get_logger("rovid_uve.cli.version")
        .warning("Unable to resolve rovid-uve version metadata; using fallback '0.0.0'.");
  }
  return "0.0.0";
}

void sdk_version_detail::reset(SourceLoader loader) {
  VersionState& state = version_state();
  std::lock_guard lock(state.mutex);
  state.loader = std::move(loader);
  state.loaded = false;
  state.source.reset();
  state.warned = false;
}

}  // namespace rovid_uve::cli
