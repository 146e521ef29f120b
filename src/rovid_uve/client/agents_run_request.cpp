// The request of a run: the JSON body or the multipart form, and the
// time-outs of the asynchronous run.
#include <algorithm>
#include <utility>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/config/constants.hpp"

namespace rovid_uve::detail {
namespace {

bool is_json_field(std::string_view name) {
  return std::find(MULTIPART_JSON_FIELDS.begin(), MULTIPART_JSON_FIELDS.end(), name) != MULTIPART_JSON_FIELDS.end();
}

bool has_files(const std::optional<std::vector<UploadFile>>& files) { return files && !files->empty(); }

RunRequestData multipart_request(const std::string& message, const std::vector<UploadFile>& files,
                                 const base::Json& kwargs) {
  RunRequestData out;
  out.multipart_data = std::make_unique<MultipartData>(prepare_multipart_data(message, files));
  MultipartData& upload = *out.multipart_data;
  for (const std::string_view name : MULTIPART_OPTIONAL_RUN_FIELDS) {
    const std::string key(name);
    if (!kwargs.is_object() || !kwargs.contains(key) || kwargs[key].is_null()) continue;
    upload.data[key] = encode_multipart_optional_field(name, kwargs[key]);
  }
  out.data_payload = upload.data;
  out.files_payload = upload.files;
  out.headers.set("Accept", SSE_CONTENT_TYPE);
  return out;
}

RunRequestData json_request(const std::string& message, const base::Json& kwargs, bool tty) {
  RunRequestData out;
  base::Json body = base::Json::object();
  body["input"] = message;
  body["stream"] = true;
  if (kwargs.is_object()) {
    for (auto it = kwargs.begin(); it != kwargs.end(); ++it) body[it.key()] = it.value();
  }
  if (tty) body["tty"] = true;
  out.payload = std::move(body);
  out.headers.set("Accept", SSE_CONTENT_TYPE);
  return out;
}

}  // namespace

http::RequestOptions RunRequestData::request_options() const {
  http::RequestOptions options;
  options.headers = headers;
  if (payload) options.json = *payload;
  if (data_payload) options.data = *data_payload;
  options.files = files_payload;
  return options;
}

base::Json encode_multipart_optional_field(std::string_view field_name, const base::Json& value) {
  if (!is_json_field(field_name)) return value;
  return base::dumps(value);  // ", " and ": ", keys in order, ASCII only
}

RunRequestData prepare_sync_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                         bool tty, const base::Json& kwargs) {
  if (has_files(files)) return multipart_request(message, *files, kwargs);
  return json_request(message, kwargs, tty);
}

RunRequestData prepare_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                    const base::Json& kwargs) {
  return prepare_sync_request_data(message, files, false, kwargs);
}

std::string run_endpoint(std::string_view agent_id) {
  return std::string(AGENTS_ENDPOINT) + std::string(agent_id) + "/run";
}

std::optional<double> seconds_of(const base::Json& value, std::string_view what) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number() && !value.is_boolean()) return value.get<double>();
  throw base::TypeError(std::string(what) + " must be a number of seconds, not " + base::pytext::text_form(value));
}

AsyncRunTimeouts async_run_timeouts(const base::Json& request_timeout, const base::Json& kwargs) {
  const bool has_field = kwargs.is_object() && kwargs.contains("timeout");
  const base::Json legacy_timeout = has_field ? kwargs["timeout"] : base::Json(nullptr);
  const base::Json override_timeout = !request_timeout.is_null() ? request_timeout : legacy_timeout;
  AsyncRunTimeouts out;
  out.timeout_seconds = has_field ? legacy_timeout : base::Json(DEFAULT_AGENT_RUN_TIMEOUT);
  // The deadline follows the run's own time-out rule, as the synchronous
  // run does: a run gets a day unless the caller says otherwise. (Falling
  // back to the client's 30-second request time-out would end every run
  // that thinks for longer than half a minute.)
  const std::optional<double> given = seconds_of(override_timeout, "timeout");
  if (given && *given != 0) {
    out.deadline_seconds = *given;
    out.deadline_text = override_timeout;
  } else {
    const std::optional<double> run_timeout = seconds_of(legacy_timeout, "timeout");
    if (run_timeout && *run_timeout != 0) {
      out.deadline_seconds = *run_timeout;
      out.deadline_text = legacy_timeout;
    } else {
      out.deadline_seconds = DEFAULT_AGENT_RUN_TIMEOUT;
      out.deadline_text = DEFAULT_AGENT_RUN_TIMEOUT;
    }
  }
  if (kwargs.is_object() && kwargs.contains("agent_name") && kwargs["agent_name"].is_string()) {
    out.agent_name = kwargs["agent_name"].get<std::string>();
  }
  return out;
}

}  // namespace rovid_uve::detail
