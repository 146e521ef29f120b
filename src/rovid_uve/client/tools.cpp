#include "rovid_uve/client/tools.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/detail/tools_internal.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/client_utils/multipart.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

base::logging::Logger& tools_logger() {
  static auto& logger = base::logging::get_logger("rovid_uve.tools");
  return logger;
}

namespace tools_detail {

namespace {

// The longest file name most file systems take.
constexpr std::size_t kMaxFileName = 255;
// "XXXXXX.py" after the prefix.
constexpr std::string_view kTempSuffix = ".py";
constexpr std::size_t kTempRandom = 6;

[[noreturn]] void throw_os_error(int error, const std::string& what, const std::string& path) {
  throw base::OSError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": " + base::py_repr(path) +
                      (what.empty() ? std::string() : " (" + what + ")"));
}

bool has_member(const base::Json& object, std::string_view key) {
  return object.is_object() && object.find(key) != object.end();
}

// Takes a member out of an object; null when it is absent.
base::Json pop(base::Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end()) return nullptr;
  base::Json value = std::move(*it);
  object.erase(it);
  return value;
}

std::string temp_directory() {
  std::error_code error;
  auto dir = std::filesystem::temp_directory_path(error);
  if (error) throw base::OSError("No usable temporary directory: " + error.message());
  return dir.string();
}

}  // namespace

std::string tool_path(std::string_view tool_id) {
  return std::string(TOOLS_ENDPOINT) + http::quote_path_segment(tool_id);
}

void require_mapping(const base::Json& data, std::string_view record) {
  if (!data.is_object()) {
    throw base::TypeError(std::string(record) + "() argument after ** must be a mapping, not " +
                          base::py_type_name(data));
  }
}

Tool tool_from_reply(const base::Json& data, ToolClient* client) {
  require_mapping(data, "ToolResponse");
  return Tool::from_response(ToolResponse::from_json(data), client);
}

std::string validate_and_read_file(const std::string& file_path) {
  struct stat info {};
  if (::stat(file_path.c_str(), &info) != 0) throw base::FileNotFoundError("Tool file not found: " + file_path);
  UploadFileStream stream{std::filesystem::path(file_path)};
  // Read in pieces and stop past the limit, so that a huge or endless file
  // (a device, say) is refused instead of filling memory.
  std::string bytes;
  char piece[1 << 16];
  while (stream.read(piece, sizeof piece) || stream.gcount() > 0) {
    bytes.append(piece, static_cast<std::size_t>(stream.gcount()));
    if (bytes.size() > kMaxToolFileBytes) {
      throw base::ValueError("Tool file too large: " + file_path + " (more than " +
                             std::to_string(kMaxToolFileBytes >> 20) + " MiB)");
    }
    if (!stream) break;
  }
  if (stream.bad()) throw_os_error(EIO, "", file_path);
  stream.close();
  base::pytext::check_utf8(bytes);
  return base::pytext::normalize_newlines(bytes);
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extract_name_from_file(const std::string& file_path) {
  const std::string name = base_name(file_path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  // A dot with only dots before it starts the name rather than an extension.
  if (name.find_first_not_of('.') >= dot) return name;
  return name.substr(0, dot);
}

std::string temp_file_prefix(std::string_view prefix) {
  std::string out(prefix);
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  const std::size_t limit = kMaxFileName - kTempRandom - kTempSuffix.size();
  if (out.size() > limit) {
    std::size_t cut = limit;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

TempSourceFile::TempSourceFile(std::string_view prefix, std::string_view text) {
  std::string pattern = temp_directory();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += temp_file_prefix(prefix);
  pattern.append(kTempRandom, 'X');
  pattern += kTempSuffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // O_EXCL creation under a name the system picks, mode 0600.
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(kTempSuffix.size()));
  if (fd < 0) throw_os_error(errno, "", pattern);
  path_.assign(buffer.data());
  const auto fail = [&](int error) {
    ::close(fd);
    ::unlink(path_.c_str());
    throw_os_error(error, "", path_);
  };
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) fail(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path_.c_str());
    throw_os_error(error, "", path_);
  }
}

TempSourceFile::~TempSourceFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string tags_text(const base::Json& tags) {
  if (!tags.is_array()) return base::pytext::text_form(tags);
  std::string out;
  bool first = true;
  for (const auto& tag : tags) {
    if (!first) out += ',';
    first = false;
    out += base::pytext::strip(base::pytext::text_form(tag));
  }
  return out;
}

base::Json tags_json(const std::optional<ToolTags>& tags) {
  if (!tags) return nullptr;
  if (const auto* text = std::get_if<std::string>(&*tags)) return *text;
  return base::Json(std::get<std::vector<std::string>>(*tags));
}

base::Json build_create_payload(std::string_view name, const std::optional<std::string>& description,
                                const std::string& framework, const base::Json& tool_type,
                                const base::Json& fields) {
  base::Json payload = base::Json::object();
  payload["name"] = base::pytext::strip(name);
  payload["type"] = tool_type;
  payload["framework"] = framework;
  payload["version"] = has_member(fields, "version") ? fields.at("version") : base::Json(DEFAULT_TOOL_VERSION);
  if (description && !description->empty()) payload["description"] = base::pytext::strip(*description);
  if (has_member(fields, "tags") && base::py_truthy(fields.at("tags"))) payload["tags"] = tags_text(fields.at("tags"));
  client_utils::add_kwargs_to_payload(payload, fields, {"version", "tags"});
  return payload;
}

base::Json prepare_upload_data(std::string_view name, const std::string& framework,
                               const std::optional<std::string>& description, base::Json fields) {
  base::Json tool_type = has_member(fields, "tool_type") ? pop(fields, "tool_type") : base::Json(DEFAULT_TOOL_TYPE);
  return build_create_payload(name, description, framework, tool_type, fields);
}

const std::set<std::string>& update_excluded_keys() {
  static const std::set<std::string> keys = {"name",        "tool_type", "framework", "version",
                                             "type",        "description", "tags"};
  return keys;
}

void handle_description_update(base::Json& update_data, const base::Json& description, const Tool& current_tool) {
  if (!description.is_null()) {
    update_data["description"] = base::pytext::strip(base::pytext::text_form(description));
  } else if (current_tool.description && !current_tool.description->empty()) {
    update_data["description"] = *current_tool.description;
  }
}

void handle_tags_update(base::Json& update_data, const base::Json& kwargs, const Tool& current_tool) {
  if (has_member(kwargs, "tags") && base::py_truthy(kwargs.at("tags"))) {
    update_data["tags"] = tags_text(kwargs.at("tags"));
    return;
  }
  const base::Json current = tags_json(current_tool.tags);
  if (base::py_truthy(current)) update_data["tags"] = tags_text(current);
}

void handle_additional_kwargs(base::Json& update_data, const base::Json& kwargs) {
  client_utils::add_kwargs_to_payload(update_data, kwargs, update_excluded_keys());
}

base::Json build_update_payload(const Tool& current_tool, const base::Json& name, const base::Json& description,
                                base::Json fields) {
  if (!fields.is_object()) fields = base::Json::object();
  base::Json type = pop(fields, "type");
  if (type.is_null()) type = pop(fields, "tool_type");
  if (!base::py_truthy(type)) {
    if (current_tool.tool_type && !current_tool.tool_type->empty()) {
      type = *current_tool.tool_type;
    } else {
      type = DEFAULT_TOOL_TYPE;
    }
  }

  base::Json update_data = base::Json::object();
  update_data["name"] = name.is_null() ? base::Json(current_tool.name) : name;
  update_data["type"] = type;
  const auto current_text = [](const std::optional<std::string>& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
  };
  update_data["framework"] = has_member(fields, "framework") ? fields.at("framework") : current_text(current_tool.framework);
  update_data["version"] = has_member(fields, "version") ? fields.at("version") : current_text(current_tool.version);
  handle_description_update(update_data, description, current_tool);
  handle_tags_update(update_data, fields, current_tool);
  handle_additional_kwargs(update_data, fields);
  return update_data;
}

base::Json update_payload_from_fields(const Tool& current_tool, const base::Json& fields) {
  if (has_member(fields, "current_tool")) {
    throw base::TypeError("ToolClient._build_update_payload() got multiple values for argument 'current_tool'");
  }
  base::Json rest = fields.is_object() ? fields : base::Json::object();
  base::Json name = pop(rest, "name");
  base::Json description = pop(rest, "description");
  return build_update_payload(current_tool, name, description, std::move(rest));
}

}  // namespace tools_detail

namespace {

namespace td = tools_detail;

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

void refuse_field(const base::Json& fields, std::string_view operation, std::string_view key) {
  if (fields.is_object() && fields.find(key) != fields.end()) {
    throw base::TypeError("ToolClient." + std::string(operation) + "() got multiple values for keyword argument '" +
                          std::string(key) + "'");
  }
}

}  // namespace

ToolIdentifier::ToolIdentifier(base::Json value) {
  if (value.is_string()) {
    value_ = value.get<std::string>();
  } else {
    value_ = std::move(value);
  }
}

ToolClient::ToolClient(const BaseClientOptions& options) : BaseClient(options) {}

std::vector<Tool> ToolClient::list_tools(const std::optional<std::string>& tool_type) {
  std::string path(TOOLS_ENDPOINT);
  if (tool_type && !tool_type->empty()) path += "?type=" + http::quote_plus(*tool_type);
  return client_utils::create_model_instances<Tool>(request("GET", path), this);
}

Tool ToolClient::get_tool_by_id(std::string_view tool_id) {
  return td::tool_from_reply(request("GET", td::tool_path(tool_id)), this);
}

std::vector<Tool> ToolClient::find_tools(const std::optional<std::string>& name) {
  auto tools = client_utils::create_model_instances<Tool>(request("GET", TOOLS_ENDPOINT), this);
  if (!name) return tools;
  return client_utils::find_by_name(tools, std::string_view(*name), false);
}

void ToolClient::delete_tool(std::string_view tool_id) { request("DELETE", td::tool_path(tool_id)); }

base::Json ToolClient::get_tool_script(std::string_view tool_id) {
  try {
    const base::Json data = request("GET", td::tool_path(tool_id) + "/script");
    if (!data.is_object()) {
      throw base::TypeError("Unexpected tool script response type: " + base::py_type_name(data));
    }
    const auto script = data.find("script");
    if (script != data.end() && base::py_truthy(*script)) return *script;
    const auto content = data.find("content");
    return content != data.end() ? *content : base::Json("");
  } catch (const std::exception& error) {
    tools_logger().error("Failed to get tool script for %s: %s", std::string(tool_id), std::string(error.what()));
    throw;
  }
}

// --- creation ---------------------------------------------------------------

Tool ToolClient::create_tool(const std::string& file_path, const ToolCreateOptions& options) {
  return create_tool_from_file(file_path, options);
}

Tool ToolClient::create_tool_from_file(const std::string& file_path, const ToolCreateOptions& options) {
  const std::string content = td::validate_and_read_file(file_path);
  const std::string name = given(options.name) ? *options.name : td::extract_name_from_file(file_path);
  std::optional<std::string> description = options.description;
  if (!description || description->empty()) {
    const auto type = options.fields.is_object() ? options.fields.find("tool_type") : options.fields.end();
    const std::string type_text =
        options.fields.is_object() && type != options.fields.end() ? base::pytext::text_form(*type) : "custom";
    description = "A " + type_text + " tool";
  }
  const td::TempSourceFile source(name + "_", content);
  const base::Json upload_data = td::prepare_upload_data(name, options.framework, description, options.fields);
  return upload_tool_file(source.path(), upload_data);
}

Tool ToolClient::create_tool_from_code(const std::string& name, const std::string& code,
                                       const ToolFromCodeOptions& options) {
  base::Json tags = options.tags ? base::Json(*options.tags) : base::Json(nullptr);
  return create_from_code(name, code, options.framework, options.description, tags);
}

Tool ToolClient::create_from_code(const std::string& name, const std::string& code, const std::string& framework,
                                  const std::optional<std::string>& description, const base::Json& tags) {
  const td::TempSourceFile source(name + "_", code);
  base::Json fields = base::Json::object();
  fields["tags"] = base::py_truthy(tags) ? tags : base::Json(nullptr);
  const base::Json upload_data = td::prepare_upload_data(name, framework, description, fields);
  return upload_tool_file(source.path(), upload_data);
}

Tool ToolClient::upload_tool_file(const std::string& file_path, const base::Json& upload_data) {
  return send_tool_file("POST", TOOLS_UPLOAD_ENDPOINT, file_path, upload_data);
}

Tool ToolClient::send_tool_file(std::string_view method, std::string_view endpoint, const std::string& file_path,
                                const base::Json& form_data) {
  auto stream = std::make_shared<UploadFileStream>(std::filesystem::path(file_path));
  base::Json data;
  try {
    RequestOptions options;
    options.data = form_data;
    options.files.push_back(http::FilePart{"file", td::base_name(file_path), stream, "application/octet-stream"});
    data = request(method, endpoint, options);
  } catch (...) {
    try {
      stream->close();
    } catch (...) {
    }
    throw;
  }
  stream->close();
  return td::tool_from_reply(data, this);
}

// --- update -------------------------------------------------------------------

Tool ToolClient::update_tool(std::string_view tool_id, const base::Json& fields) {
  if (fields.is_null() || fields.empty()) {
    return td::tool_from_reply(request("PUT", td::tool_path(tool_id), {.json = base::Json::object()}), this);
  }
  const Tool current = get_tool_by_id(tool_id);
  return put_update(tool_id, current, fields);
}

Tool ToolClient::update_tool(const Tool& tool, const base::Json& fields) {
  if (!tool.id || tool.id->empty()) throw base::ValueError("Tool instance has no id; cannot update.");
  if (fields.is_null() || fields.empty()) {
    return td::tool_from_reply(request("PUT", td::tool_path(*tool.id), {.json = base::Json::object()}), this);
  }
  return put_update(*tool.id, tool, fields);
}

Tool ToolClient::put_update(std::string_view tool_id, const Tool& current, const base::Json& fields) {
  const base::Json payload = td::update_payload_from_fields(current, fields);
  return td::tool_from_reply(request("PUT", td::tool_path(tool_id), {.json = payload}), this);
}

Tool ToolClient::update_tool_via_file(std::string_view tool_id, const std::string& file_path,
                                      const base::Json& fields) {
  td::validate_and_read_file(file_path);
  const Tool current = get_tool_by_id(tool_id);
  const base::Json payload = td::update_payload_from_fields(current, fields);
  try {
    std::string path(TOOLS_UPLOAD_BY_ID_ENDPOINT_FMT);
    path.replace(path.find("{tool_id}"), std::string_view("{tool_id}").size(), http::quote_path_segment(tool_id));
    return send_tool_file("PUT", path, file_path, payload);
  } catch (const std::exception& error) {
    tools_logger().error("Failed to update tool %s via file: %s", std::string(tool_id), std::string(error.what()));
    throw;
  }
}

// --- upsert -------------------------------------------------------------------

Tool ToolClient::upsert_tool(const ToolIdentifier& identifier, const ToolUpsertOptions& options) {
  for (const std::string_view key : {"identifier", "code", "description", "framework"}) {
    refuse_field(options.fields, "upsert_tool", key);
  }
  std::optional<std::string> text;
  if (const auto* tool = std::get_if<Tool>(&identifier.value())) {
    if (tool->id && !tool->id->empty()) {
      tools_logger().info("Updating tool by instance: %s", tool->name);
      return do_tool_upsert_update(*tool->id, tool->name, options);
    }
    text = tool->name;
  } else if (const auto* given_text = std::get_if<std::string>(&identifier.value())) {
    text = *given_text;
  } else {
    throw base::ValueError("Invalid identifier type: " +
                           base::py_type_name(std::get<base::Json>(identifier.value())));
  }
  if (is_uuid(*text)) {
    tools_logger().info("Updating tool by ID: %s", *text);
    const Tool existing = get_tool_by_id(*text);
    return do_tool_upsert_update(*text, existing.name, options);
  }
  return upsert_tool_by_name(*text, options);
}

Tool ToolClient::upsert_tool_by_name(const std::string& name, const ToolUpsertOptions& options) {
  const std::vector<Tool> existing = find_tools(name);
  const std::string wanted = base::pytext::lower(name);
  std::vector<const Tool*> exact_matches;
  std::vector<const Tool*> tenant_matches;
  for (const auto& tool : existing) {
    if (tool.name.empty() || base::pytext::lower(tool.name) != wanted) continue;
    exact_matches.push_back(&tool);
    if (tool.account_id) tenant_matches.push_back(&tool);
  }
  if (tenant_matches.size() == 1) {
    tools_logger().info("Updating tenant-owned tool: %s", name);
    return do_tool_upsert_update(tenant_matches.front()->id.value_or(""), name, options);
  }
  if (tenant_matches.size() > 1) {
    throw base::ValueError("Multiple tenant-owned tools found with name '" + name + "'");
  }
  if (!exact_matches.empty()) {
    tools_logger().info("Only shared tools found for '%s'; creating tenant-owned copy", name);
  }
  if (!given(options.code)) {
    throw base::ValueError("Tool '" + name + "' not found and no code provided for creation");
  }
  tools_logger().info("Creating new tool: %s", name);
  base::Json tags = nullptr;
  if (options.fields.is_object()) {
    for (const auto& [key, value] : options.fields.items()) {
      if (key == "name") refuse_field(options.fields, "create_tool_from_code", key);
      if (key != "tags") {
        throw base::TypeError("ToolClient.create_tool_from_code() got an unexpected keyword argument '" + key + "'");
      }
      tags = value;
    }
  }
  return create_from_code(name, *options.code, options.framework, options.description, tags);
}

Tool ToolClient::do_tool_upsert_update(const std::string& tool_id, const std::optional<std::string>& name,
                                       const ToolUpsertOptions& options) {
  if (given(options.code)) {
    refuse_field(options.fields, "update_tool_via_file", "name");
    const td::TempSourceFile source((given(name) ? *name : std::string("tool")) + "_", *options.code);
    base::Json fields = base::Json::object();
    fields["name"] = name ? base::Json(*name) : base::Json(nullptr);
    fields["description"] = options.description ? base::Json(*options.description) : base::Json(nullptr);
    fields["framework"] = options.framework;
    client_utils::add_kwargs_to_payload(fields, options.fields, {});
    return update_tool_via_file(tool_id, source.path(), fields);
  }
  base::Json fields = base::Json::object();
  fields["framework"] = options.framework;
  client_utils::add_kwargs_to_payload(fields, options.fields, {});
  if (given(name)) fields["name"] = *name;
  if (given(options.description)) fields["description"] = *options.description;
  return update_tool(tool_id, fields);
}

}  // namespace rovid_uve
