// The steps of the agent client's runs: the request of a run (JSON body or
// multipart form), the time-outs of the asynchronous run, and the stop rule
// of the collecting stream loop. Internal to the SDK; tests reach them on
// purpose.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "http/headers.hpp"
#include "http/request.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/utils/client_utils/multipart.hpp"

namespace rovid_uve::detail {

// The parts of one run request; exactly one of `payload` and `data_payload`
// is set.
struct RunRequestData {
  std::optional<base::Json> payload;       // the JSON body
  std::optional<base::Json> data_payload;  // the form fields
  std::vector<http::FilePart> files_payload;
  http::Headers headers;                        // Accept: text/event-stream
  std::unique_ptr<MultipartData> multipart_data;  // owns the opened files

  // The session request that sends these parts.
  http::RequestOptions request_options() const;
};

// A value of the multipart form: JSON text (", " and ": " separators, keys
// in order, non-ASCII escaped) for the JSON fields, the value itself else.
base::Json encode_multipart_optional_field(std::string_view field_name, const base::Json& value);

// The request of a synchronous run: with a non-empty file list a multipart
// form of the message, the files and the optional run fields present and
// not null; else the JSON body {"input", "stream": true, ...kwargs} with
// "tty": true when asked.
RunRequestData prepare_sync_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                         bool tty, const base::Json& kwargs);
// The same for the asynchronous run, which never sends "tty".
RunRequestData prepare_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                    const base::Json& kwargs);

// "/agents/<id>/run".
std::string run_endpoint(std::string_view agent_id);

// The time-outs of one asynchronous run.
struct AsyncRunTimeouts {
  double deadline_seconds;      // T: the HTTP time-outs and the whole stream's bound
  base::Json deadline_text;     // T as given (an integer stays one), for the message
  base::Json timeout_seconds;   // the "timeout" field when present (even null), else 86400
  std::optional<std::string> agent_name;
};
AsyncRunTimeouts async_run_timeouts(const base::Json& request_timeout, const base::Json& kwargs);

// A number of seconds from a run's time-out value: a number, or nothing for
// null; base::TypeError for anything else.
std::optional<double> seconds_of(const base::Json& value, std::string_view what);

}  // namespace rovid_uve::detail
