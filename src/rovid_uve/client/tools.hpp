// The REST client of the platform's tools.
//
//   ToolClient tools({.parent_client = &facade});   // shares the facade's session
//   auto all = tools.list_tools();                   // every tool, bound handles
//   auto calcs = tools.find_tools("calc");           // names containing "calc", any case
//   Tool t = tools.get_tool_by_id(id);
//   std::string code = tools.get_tool_script(id).get<std::string>();
//   tools.delete_tool(id);
//
//   Tool made = tools.create_tool("tools/calc.py", {.description = "Adds"});
//   Tool fresh = tools.create_tool_from_code("calc", source);
//   tools.update_tool(made, {{"description", "Adds numbers"}});
//   tools.update_tool_via_file(id, "tools/calc.py");
//   tools.upsert_tool("calc", {.code = source});      // update or create
//
// "Further named fields" are a JSON object whose members are sent in their
// order. Creation and file updates upload the source as a multipart form:
// one file part "file" (application/octet-stream) and one form field per
// payload entry (text as it is, true/false, "" for null, numbers in
// decimal, a list as one field per item, a mapping as its JSON text).
// Source text is uploaded from a temporary file made only for that call:
// created exclusively in the temporary folder with owner-only permissions,
// named after the tool ("/" and NUL in the name become "_", so no name can
// place it elsewhere), and removed after the request whatever happens.
//
// Every operation runs on the caller's thread and sends its requests one
// after another; nothing about tools is kept between calls. Ids go into the
// path as one percent-encoded segment. Every tool returned is a Tool handle
// bound to this client. The operations log to "rovid_uve.tools".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/tools/tool.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

inline constexpr std::string_view TOOLS_ENDPOINT = "/tools/";
inline constexpr std::string_view TOOLS_UPLOAD_ENDPOINT = "/tools/upload";
inline constexpr std::string_view TOOLS_UPLOAD_BY_ID_ENDPOINT_FMT = "/tools/{tool_id}/upload";

// The logger "rovid_uve.tools".
base::logging::Logger& tools_logger();

// What upsert_tool is given: a tool handle, a text (a UUID is an id, any
// other text a name), or a dynamic value, whose text is taken as text and
// any other kind refused ("Invalid identifier type: int").
class ToolIdentifier {
 public:
  ToolIdentifier(const char* text) : value_(std::string(text)) {}  // NOLINT: implicit by design
  ToolIdentifier(std::string text) : value_(std::move(text)) {}   // NOLINT
  ToolIdentifier(std::string_view text) : value_(std::string(text)) {}  // NOLINT
  ToolIdentifier(Tool tool) : value_(std::move(tool)) {}          // NOLINT
  explicit ToolIdentifier(base::Json value);

  const std::variant<std::string, Tool, base::Json>& value() const noexcept { return value_; }

 private:
  std::variant<std::string, Tool, base::Json> value_;
};

struct ToolCreateOptions {
  // Empty: the file's base name without its extension.
  std::optional<std::string> name;
  // Absent or "": "A <tool_type> tool".
  std::optional<std::string> description;
  std::string framework = "langchain";
  // Further fields: `tool_type` sets the type, `version` replaces "1.0",
  // `tags` (a list or a text) is sent as one text; any other is sent as
  // given, last, replacing an entry of the same key.
  base::Json fields = base::Json::object();
};

struct ToolFromCodeOptions {
  std::string framework = "langchain";
  std::optional<std::string> description;  // absent: none is sent
  std::optional<std::vector<std::string>> tags;
};

struct ToolUpsertOptions {
  std::optional<std::string> code;  // needed only when a tool is created
  std::optional<std::string> description;
  std::string framework = "langchain";
  base::Json fields = base::Json::object();
};

class ToolClient : public BaseClient {
 public:
  explicit ToolClient(const BaseClientOptions& options = {});

  // GET /tools/, with "?type=<tool_type>" when a non-empty type is given.
  std::vector<Tool> list_tools(const std::optional<std::string>& tool_type = std::nullopt);

  // GET /tools/<id>.
  Tool get_tool_by_id(std::string_view tool_id);

  // The whole collection (GET /tools/, never filtered by the platform),
  // narrowed to the tools whose name contains `name`, letter case ignored;
  // every tool for a null or empty name.
  std::vector<Tool> find_tools(const std::optional<std::string>& name = std::nullopt);

  // DELETE /tools/<id>; whatever the platform answers is dropped.
  void delete_tool(std::string_view tool_id);

  // GET /tools/<id>/script: the reply's "script" when it is set and not
  // empty, else its "content" as it stands ("" when absent, null when
  // null). Any failure is logged ("Failed to get tool script for <id>: ...")
  // and rethrown unchanged.
  base::Json get_tool_script(std::string_view tool_id);

  // --- creation ---------------------------------------------------------------
  // Reads the file (strict UTF-8, line ends made LF) and uploads it under a
  // temporary name (POST /tools/upload). FileNotFoundError "Tool file not
  // found: <path>" when nothing is there; opening, reading and decoding
  // errors pass through; no request is sent then.
  Tool create_tool(const std::string& file_path, const ToolCreateOptions& options = {});

  // Writes `code` unchanged to a temporary file and uploads it.
  Tool create_tool_from_code(const std::string& name, const std::string& code, const ToolFromCodeOptions& options = {});

  // --- update -------------------------------------------------------------------
  // PUT /tools/<id> with the tool's full description: its current state
  // (fetched, or the handle given) with `fields` laid over it (name,
  // description, type / tool_type, framework, version, tags, and any other
  // field as given). With no fields at all, PUT {} without fetching. A handle
  // without an id: ValueError "Tool instance has no id; cannot update.".
  Tool update_tool(std::string_view tool_id, const base::Json& fields = base::Json::object());
  Tool update_tool(const Tool& tool, const base::Json& fields = base::Json::object());

  // Replaces the source and the metadata in one multipart PUT to
  // /tools/<id>/upload, the payload built as update_tool builds it from the
  // fetched tool. Failures of the upload are logged ("Failed to update tool
  // <id> via file: ...") and rethrown unchanged.
  Tool update_tool_via_file(std::string_view tool_id, const std::string& file_path,
                            const base::Json& fields = base::Json::object());

  // --- upsert -------------------------------------------------------------------
  // A handle with an id, or a UUID text, updates that tool; a name updates
  // the one tenant-owned tool of exactly that name (letter case ignored) and
  // otherwise creates a tenant-owned tool from `code`; shared tools are never
  // changed. ValueError for an ambiguous name, for a creation without code,
  // and for an identifier of another kind.
  Tool upsert_tool(const ToolIdentifier& identifier, const ToolUpsertOptions& options = {});

 private:
  Tool create_tool_from_file(const std::string& file_path, const ToolCreateOptions& options);
  Tool create_from_code(const std::string& name, const std::string& code, const std::string& framework,
                        const std::optional<std::string>& description, const base::Json& tags);
  Tool upload_tool_file(const std::string& file_path, const base::Json& upload_data);
  // Sends the file as the multipart "file" part beside the form fields; the
  // file is closed on every path.
  Tool send_tool_file(std::string_view method, std::string_view endpoint, const std::string& file_path,
                      const base::Json& form_data);
  Tool put_update(std::string_view tool_id, const Tool& current, const base::Json& fields);
  Tool do_tool_upsert_update(const std::string& tool_id, const std::optional<std::string>& name,
                             const ToolUpsertOptions& options);
  Tool upsert_tool_by_name(const std::string& name, const ToolUpsertOptions& options);
};

}  // namespace rovid_uve
