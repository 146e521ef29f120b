// The language-model record and the plain terminal renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "console/io.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

// One language model as the platform's API describes it.
struct LanguageModelResponse {
  std::string name;
  std::string provider;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::int64_t> max_tokens;
  bool supports_streaming = false;

  FieldsSet model_fields_set;

  // Validates a JSON object; throws base::RecordValidationError naming every
  // failing field.
  static LanguageModelResponse from_json(const base::Json& source);
};

// Prints one-line messages on a plain terminal, without colour or escape
// sequences, flushing after each message.
class TTYRenderer {
 public:
  // `use_color` is kept for the caller; no output depends on it. Messages go
  // to the output stream of `io`, or of the process's IOStreams at the time
  // of each message when null.
  explicit TTYRenderer(bool color = true, std::shared_ptr<console::IOStreams> io = nullptr)
      : use_color(color), io_(std::move(io)) {}

  bool use_color;

  // "error": "ERROR: <message>\n"; "done": "\n✅ <message>\n"; any other
  // event type: "<message>\n". A failed write throws base::OSError.
  void render_message(std::string_view message, std::string_view event_type = "message") const;
  void render_message(const std::string& message, std::string_view event_type = "message") const {
    render_message(std::string_view(message), event_type);
  }
  void render_message(const char* message, std::string_view event_type = "message") const {
    render_message(std::string_view(message), event_type);
  }
  // A value that is not text is written in its text form.
  void render_message(const base::Json& message, std::string_view event_type = "message") const;

 private:
  std::shared_ptr<console::IOStreams> io_;
};

}  // namespace rovid_uve
