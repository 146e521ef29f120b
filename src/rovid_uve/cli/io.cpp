#include "rovid_uve/cli/io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "console/console.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/rich_helpers.hpp"
#include "rovid_uve/utils/serialization.hpp"

namespace rovid_uve::cli {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim(std::string_view text) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(ws) - b + 1));
}

// Creates the file empty and owner-only when it does not exist yet, so the
// writer (which keeps an existing file's permissions) never leaves it
// readable by others; true when this call created it.
bool reserve_private_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

template <class Collect>
void export_with(const Collect& collect, const std::filesystem::path& file_path, std::string_view format) {
  bool created = false;
  try {
    const base::Json data = collect();
    created = reserve_private_file(file_path);
    write_resource_export(file_path, data, format);
  } catch (const std::exception& e) {
    if (created) ::unlink(file_path.c_str());
    throw CommandError(std::string("Failed to export resource: ") + e.what(), std::current_exception());
  }
}

}  // namespace

base::Json load_resource_from_file_with_validation(const std::filesystem::path& file_path,
                                                   std::string_view resource_type) {
  try {
    return load_resource_from_file(file_path);
  } catch (const base::FileNotFoundError&) {
    throw CommandError("File not found: " + file_path.string(), std::current_exception());
  } catch (const base::ValueError& e) {
    throw CommandError("Invalid " + lower(resource_type) + " file format: " + e.what(), std::current_exception());
  } catch (const std::exception& e) {
    throw CommandError("Failed to load " + lower(resource_type) + " file: " + e.what(), std::current_exception());
  }
}

void export_resource_to_file_with_validation(const ObjectView& resource, const std::filesystem::path& file_path,
                                             std::string_view format) {
  export_with([&] { return collect_attributes_for_export(resource); }, file_path, format);
}

void export_resource_to_file_with_validation(const base::Json& resource, const std::filesystem::path& file_path,
                                             std::string_view format) {
  export_with([&] { return collect_attributes_for_export(resource); }, file_path, format);
}

std::string resource_id_text(const ObjectView& resource) {
  const auto id = resource.get_attribute("id");
  if (!id) return {};
  return trim(base::py_str(id->value));
}

std::optional<base::Json> fetch_raw_resource_details(const BaseClient& client,
                                                     const std::optional<std::string>& resource_id,
                                                     std::string_view resource_type) {
  console::Console console;
  try {
    const std::string id = trim(resource_id.value_or(""));
    if (id.empty()) return std::nullopt;
    const auto session = client.http_session();
    if (!session) throw base::AttributeError("the client has no HTTP session");
    const http::Response response = session->get("/" + std::string(resource_type) + "/" + id);
    if (response.status_code() < 200 || response.status_code() >= 300) {
      throw base::RuntimeError("HTTP status " + std::to_string(response.status_code()) + " for GET /" +
                               std::string(resource_type) + "/" + id);
    }
    base::Json body = response.json();
    if (body.is_object() && body.contains("data")) return body["data"];
    return body;
  } catch (const std::exception& e) {
    console.print(markup_text("[" + std::string(WARNING_STYLE) + "]Failed to fetch raw " + std::string(resource_type) +
                              " details: " + e.what() + "[/]"));
    return std::nullopt;
  }
}

std::optional<base::Json> fetch_raw_resource_details(const BaseClient& client, const ObjectView& resource,
                                                     std::string_view resource_type) {
  std::string id;
  try {
    id = resource_id_text(resource);
  } catch (const std::exception&) {
    id.clear();
  }
  return fetch_raw_resource_details(client, id, resource_type);
}

}  // namespace rovid_uve::cli
