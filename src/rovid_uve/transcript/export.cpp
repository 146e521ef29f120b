#include "rovid_uve/transcript/export.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "rovid_uve/transcript/_records.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {
namespace {

namespace fs = std::filesystem;

void refuse_regular_file(const fs::path& destination) {
  std::error_code ec;
  if (fs::is_regular_file(destination, ec)) {
    throw base::ValueError("Export destination must be a directory: " + destination.string());
  }
}

[[noreturn]] void raise_os_error(const std::error_code& ec, const fs::path& path) {
  const std::string message =
      "[Errno " + std::to_string(ec.value()) + "] " + std::strerror(ec.value()) + ": '" + path.string() + "'";
  switch (ec.value()) {
    case EEXIST: throw base::FileExistsError(message);
    case EACCES:
    case EPERM: throw base::PermissionError(message);
    case ENOTDIR: throw base::NotADirectoryError(message);
    case ENOENT: throw base::FileNotFoundError(message);
    default: throw base::OSError(message);
  }
}

void make_directories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) raise_os_error(ec, dir);
  if (!fs::is_directory(dir, ec)) raise_os_error(std::make_error_code(std::errc::file_exists), dir);
}

}  // namespace

namespace transcript_detail {

fs::path normalise_path(const fs::path& path) {
  const std::string text = path.string();
  std::string out = !text.empty() && text[0] == '/' ? "/" : "";
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto next = text.find('/', pos);
    const std::string part = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return out.empty() ? fs::path(".") : fs::path(out);
}

std::string render_transcript(const TranscriptPayload& payload) {
  const base::DumpOptions options{.indent = 2, .ensure_ascii = false};
  std::string text = base::dumps(build_meta_record(payload), options);
  for (const auto& event : payload.events) {
    text += "\n\n";
    text += base::dumps(wrap_event_record(event), options);
  }
  text += "\n";
  return text;
}

fs::path write_transcript_payload(const TranscriptPayload& payload, const fs::path& destination_dir) {
  base::Json name_source = base::Json::object();
  name_source["run_id"] = payload.run_id;
  const auto started = normalise_filename_timestamp(payload.started_at);
  name_source["started_at"] = started ? base::Json(*started) : base::Json();
  name_source["created_at"] = payload.created_at.isoformat();
  const fs::path target = destination_dir / suggest_filename(name_source);
  const std::string bytes = render_transcript(payload);
  base::fs::write_file_atomic(target, bytes);
  return target;
}

}  // namespace transcript_detail

ExportOptions resolve_export_options(bool export_enabled, const std::optional<fs::path>& export_dir) {
  if (!export_enabled) {
    if (export_dir) throw base::ValueError(std::string(EXPORT_DIR_REQUIRES_EXPORT_MSG));
    return ExportOptions{};
  }
  fs::path destination;
  if (!export_dir) {
    destination = fs::current_path() / std::string(DEFAULT_EXPORT_DIRNAME);
  } else {
    const fs::path expanded = base::fs::expand_user(export_dir->string());
    destination = expanded.is_absolute() ? expanded : fs::current_path() / expanded;
  }
  destination = transcript_detail::normalise_path(destination);
  refuse_regular_file(destination);
  return ExportOptions{true, destination};
}

ExportOptions resolve_export_options(const base::Json& export_value,
                                     const std::optional<fs::path>& export_dir) {
  return resolve_export_options(base::py_truthy(export_value), export_dir);
}

std::optional<std::string> normalise_filename_timestamp(const base::Json& value) {
  const auto moment = coerce_datetime(value);
  if (!moment) return std::nullopt;
  return normalise_filename_timestamp(*moment);
}

std::optional<std::string> normalise_filename_timestamp(const base::DateTime& value) {
  const auto moment = coerce_datetime(value);
  if (!moment || moment->year() < 2000) return std::nullopt;
  std::string text = moment->isoformat();
  const auto at = text.find("+00:00");
  if (at != std::string::npos) text.replace(at, 6, "Z");
  return text;
}

fs::path write_sdk_transcript(const SdkTranscript& t) {
  refuse_regular_file(t.destination_dir);
  make_directories(t.destination_dir);
  const base::DateTime created_at =
      t.created_at.is_aware() ? t.created_at : t.created_at.with_offset(base::DateTime::Micros{0});
  const TranscriptPayload payload{
      .events = t.events,
      .default_output = t.renderer_output,
      .final_output = t.final_output,
      .agent_id = t.agent_id,
      .agent_name = t.agent_name,
      .model = t.model,
      .server_run_id = t.server_run_id,
      .started_at = t.started_at,
      .finished_at = t.finished_at,
      .created_at = created_at,
      .source = t.source,
      .meta = t.meta,
      .run_id = generate_run_id(),
  };
  return transcript_detail::write_transcript_payload(payload, t.destination_dir);
}

}  // namespace rovid_uve
