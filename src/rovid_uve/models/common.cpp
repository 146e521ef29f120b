#include "rovid_uve/models/common.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {

namespace rf = record_fields;

LanguageModelResponse LanguageModelResponse::from_json(const base::Json& source) {
  rf::Reader r(source, "LanguageModelResponse");
  auto name = r.required("name", rf::as_text);
  auto provider = r.required("provider", rf::as_text);
  auto description = r.optional("description", rf::as_text);
  auto capabilities = r.optional("capabilities", rf::as_text_list);
  auto max_tokens = r.optional("max_tokens", rf::as_int);
  const bool streaming = r.with_default("supports_streaming", rf::as_bool, false);
  r.finish();
  return LanguageModelResponse{*std::move(name),      *std::move(provider), std::move(description),
                               std::move(capabilities), max_tokens,         streaming,
                               r.fields_set()};
}

void TTYRenderer::render_message(std::string_view message, std::string_view event_type) const {
  const auto io = io_ ? io_ : console::process_io();
  std::ostream& out = io->out();
  std::string line;
  if (event_type == "error") {
    line = "ERROR: " + std::string(message) + "\n";
  } else if (event_type == "done") {
    line = "\n\u2705 " + std::string(message) + "\n";
  } else {
    line = std::string(message) + "\n";
  }
  errno = 0;
  out << line;
  out.flush();
  if (!out) {
    const int err = errno;
    out.clear();
    throw base::OSError(err != 0 ? "[Errno " + std::to_string(err) + "] " + std::strerror(err)
                                 : std::string("failed to write to the output stream"));
  }
}

void TTYRenderer::render_message(const base::Json& message, std::string_view event_type) const {
  render_message(std::string_view(base::py_str(message)), event_type);
}

}  // namespace rovid_uve
