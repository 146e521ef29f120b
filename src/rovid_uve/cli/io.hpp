// Resource definitions in files, and a resource's details exactly as the
// platform stores them: loading with command errors that say what went
// wrong, exporting to JSON or YAML, and a raw GET that warns instead of
// failing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve::cli {

// The parsed file; CommandError "File not found: <path>", "Invalid <type>
// file format: ..." or "Failed to load <type> file: ...".
base::Json load_resource_from_file_with_validation(const std::filesystem::path& file_path,
                                                   std::string_view resource_type);

// Writes the resource's exportable attributes; CommandError "Failed to
// export resource: ..." on any failure. A new file is created readable by
// its owner only, since exports can hold credentials; a file replaced keeps
// its permissions.
void export_resource_to_file_with_validation(const ObjectView& resource, const std::filesystem::path& file_path,
                                             std::string_view format = "json");
void export_resource_to_file_with_validation(const base::Json& resource, const std::filesystem::path& file_path,
                                             std::string_view format = "json");

// GET /<collection>/<id> through the client's session: the body's "data"
// member when it is a mapping with one, else the body. Nothing (and no
// request) for a blank id; nothing and a warning line on the console when
// the fetch fails.
std::optional<base::Json> fetch_raw_resource_details(const BaseClient& client, const std::optional<std::string>& resource_id,
                                                     std::string_view resource_type);
std::optional<base::Json> fetch_raw_resource_details(const BaseClient& client, const ObjectView& resource,
                                                     std::string_view resource_type);

// The resource's id attribute in its text form, trimmed ("" without one).
std::string resource_id_text(const ObjectView& resource);

}  // namespace rovid_uve::cli
