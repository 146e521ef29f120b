// The tool client's own steps: paths, reply records, the payload builders
// of creation and update, the tool-file readers and the temporary source
// file of an upload. Internal to the tool client.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/tools/tool.hpp"

namespace rovid_uve {
class ToolClient;
}

namespace rovid_uve::tools_detail {

// "/tools/" followed by the id as one percent-encoded segment.
std::string tool_path(std::string_view tool_id);

// TypeError unless the reply data is a JSON object (`record` names the
// record in the message).
void require_mapping(const base::Json& data, std::string_view record);

// The bound handle made of one tool record.
Tool tool_from_reply(const base::Json& data, ToolClient* client);

// --- files ------------------------------------------------------------------
// The largest tool source file read (and so uploaded).
inline constexpr std::size_t kMaxToolFileBytes = std::size_t{64} << 20;

// The whole file as text: FileNotFoundError "Tool file not found: <path>"
// when nothing exists there (a dangling link included); the errors of
// opening and reading it, and UnicodeDecodeError for content that is not
// UTF-8, pass through; ValueError "Tool file too large: ..." past
// kMaxToolFileBytes. CR LF and a lone CR become LF.
std::string validate_and_read_file(const std::string& file_path);

// The last path component without its extension (the text from its last
// "." when some other character stands before that dot).
std::string extract_name_from_file(const std::string& file_path);

// The text after the last "/".
std::string base_name(std::string_view path);

// A tool name as the start of a temporary file name: "/" and NUL become
// "_", and the text is cut (at a character boundary) so that the whole
// file name stays within the file system's limit. Nothing else changes.
std::string temp_file_prefix(std::string_view prefix);

// A source file written for one upload: created exclusively (mkstemps) in
// the temporary folder as <prefix><6 random characters>.py with mode 0600,
// written whole and closed. The destructor removes it, ignoring failures;
// a failure while creating or writing removes it at once and throws OSError.
class TempSourceFile {
 public:
  TempSourceFile(std::string_view prefix, std::string_view text);
  ~TempSourceFile();
  TempSourceFile(const TempSourceFile&) = delete;
  TempSourceFile& operator=(const TempSourceFile&) = delete;

  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// --- payloads -----------------------------------------------------------------
// Tags as one text: a list's items trimmed and joined with ","; any other
// value's text form unchanged.
std::string tags_text(const base::Json& tags);
base::Json tags_json(const std::optional<ToolTags>& tags);

// The creation form fields, in order: name (trimmed), type, framework,
// version (the field `version` when given, else "1.0"), description
// (trimmed, when not empty), tags (when given and not empty), then every
// other further field.
base::Json build_create_payload(std::string_view name, const std::optional<std::string>& description,
                                const std::string& framework, const base::Json& tool_type,
                                const base::Json& fields);

// `tool_type` taken out of the fields ("custom" when absent), then the
// creation payload.
base::Json prepare_upload_data(std::string_view name, const std::string& framework,
                               const std::optional<std::string>& description, base::Json fields);

// The names the update builder handles itself.
const std::set<std::string>& update_excluded_keys();

void handle_description_update(base::Json& update_data, const base::Json& description, const Tool& current_tool);
void handle_tags_update(base::Json& update_data, const base::Json& kwargs, const Tool& current_tool);
void handle_additional_kwargs(base::Json& update_data, const base::Json& kwargs);

// The full update: name, type, framework, version from the caller or the
// current tool, then description, tags and the further fields. `name` and
// `description` null: keep the current ones.
base::Json build_update_payload(const Tool& current_tool, const base::Json& name, const base::Json& description,
                                base::Json fields);

// Takes `name` and `description` out of the caller's fields and builds the
// update (TypeError for a field named `current_tool`).
base::Json update_payload_from_fields(const Tool& current_tool, const base::Json& fields);

}  // namespace rovid_uve::tools_detail
