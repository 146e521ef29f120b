// Resource files and export collection.
//
// Resource definitions (one agent, tool or MCP server each) leave and enter
// the system as JSON or YAML files; the format follows the suffix (".json",
// ".yaml", ".yml" in any case). JSON is written indented, ASCII-only and
// without a final line break; YAML in block style with a multi-line
// top-level `instruction` as a literal block. A YAML file may give the
// instruction as `instruction_lines` (a list of paragraphs).
//
// The export collection decides what of a resource goes into such a file:
// only user-configurable data, in the resource's own key order.
//
// Files are written atomically (a temporary file renamed over the target),
// so a failed write leaves an existing file as it was; a symbolic link is
// written through to the file it names and stays a link.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace console {
class Console;
}

namespace rovid_uve {

// A JSON text that does not parse (base::loads describes it).
using JSONDecodeError = base::JSONDecodeError;

// Bytes that are not valid UTF-8 raise base::UnicodeDecodeError (a
// kind of ValueError), the one the stream reader also raises.

// Reads a whole file as UTF-8 text, CR LF and lone CR read as LF.
// FileNotFoundError and the other OS errors; UnicodeDecodeError.
std::string read_text_file(const std::filesystem::path& path);

// Parses a JSON text as base::loads does, but a leading byte-order mark is
// a JSONDecodeError too.
base::Json parse_json_text(std::string_view text);

// ---------------------------------------------------------------------------
// Resource files

// The last path component's text from its last dot on, when that dot is
// neither its first nor its last character; otherwise "".
std::string path_suffix(const std::filesystem::path& path);

// The file's one JSON document. FileNotFoundError / other OS errors,
// UnicodeDecodeError, JSONDecodeError.
base::Json read_json(const std::filesystem::path& file_path);

// `indent` spaces per level, ASCII-only, keys in their order, no final line
// break. The parent folder is not created.
void write_json(const std::filesystem::path& file_path, const base::Json& data, int indent = 2);

// The file's one YAML document (null when empty), with `instruction_lines`
// (or a list `instruction`) joined with "\n\n" into `instruction`.
// base::YAMLError for text that does not load (ValueError for an impossible
// date or number, see base::yaml_loads); TypeError for a paragraph that is
// not a text.
base::Json read_yaml(const std::filesystem::path& file_path);

// Block style, keys in their order, the top-level `instruction` as a literal
// block when it holds a line break; ends with a line break.
void write_yaml(const std::filesystem::path& file_path, const base::Json& data);

// read_yaml for ".yaml"/".yml", read_json for ".json" (any case); any other
// suffix fails with ValueError before the file is opened.
base::Json load_resource_from_file(const std::filesystem::path& file_path);

// YAML when `format` is "yaml" (any case) or the suffix is a YAML suffix;
// JSON otherwise.
void write_resource_export(const std::filesystem::path& file_path, const base::Json& data,
                           std::string_view format = "json");

// The parsed value of inline JSON; ValueError "Invalid JSON: ..." (with the
// decode error as cause) when it does not parse.
base::Json validate_json_string(std::string_view json_str);

// ---------------------------------------------------------------------------
// Export collection

// The user-configurable data of a resource, in the resource's own order.
// Agents (class name exactly "Agent") also get their time-out moved to the
// top level and `secret_env` removed from the filesystem setting.
base::Json collect_attributes_for_export(const ObjectView& resource);
// A plain value: a mapping is its own candidate list; numbers export their
// numeric attributes; anything else exports nothing.
base::Json collect_attributes_for_export(const base::Json& resource);

// A new mapping without null values and without mappings that are empty
// after cleaning; anything but a mapping comes back unchanged.
base::Json strip_empty_fields(const base::Json& data);

// How an MCP server's authentication is prepared for export (the
// credentials code registers it): missing or masked secrets are asked for on
// `console` or replaced by `placeholder`.
using PrepareAuthenticationExport = std::function<base::Json(
    const base::Json& auth, bool prompt_for_secrets, const std::string& placeholder,
    console::Console* console)>;
// Installs the preparation; returns the previous one. Empty uninstalls.
PrepareAuthenticationExport set_prepare_authentication_export(PrepareAuthenticationExport fn);

struct McpExportOptions {
  bool prompt_for_secrets = false;
  std::string placeholder = "<INSERT VALUE>";
  console::Console* console = nullptr;
};

// The export payload of an MCP server from its dump without null values
// (the handle's model_dump with exclude_none): `_client` and an empty
// `metadata` removed, the authentication prepared, empty fields stripped.
// ImportError when no authentication preparation is installed.
base::Json build_mcp_export_payload(const base::Json& mcp_dump, const McpExportOptions& options);

}  // namespace rovid_uve
