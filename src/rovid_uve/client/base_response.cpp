// Reading responses: status, body by content type, the success envelope.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "rovid_uve/client/detail/error_format.hpp"
#include "base/pyrepr.hpp"
#include "http/url.hpp"

namespace rovid_uve {

using base::Json;

namespace {

// The id a create answered with, as text; empty when there is none.
std::string created_id(const Json& result, std::string_view id_key) {
  if (result.is_object()) {
    const auto it = result.find(std::string(id_key));
    if (it == result.end() || !base::py_truthy(*it)) return {};
    return detail::display_form(*it);
  }
  if (result.is_null()) return {};
  return detail::display_form(result);
}

std::string replace_id(std::string_view format, const std::string& id) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto found = format.find("{id}", pos);
    out += format.substr(pos, found == std::string_view::npos ? format.npos : found - pos);
    if (found == std::string_view::npos) break;
    out += http::quote_path_segment(id);
    pos = found + 4;
  }
  return out;
}

}  // namespace

namespace detail {

bool is_no_content_response(const http::Response& response) { return response.status_code() == 204; }

bool is_success_status(const http::Response& response) {
  const int status = response.status_code();
  return status >= 200 && status < 300;
}

std::optional<Json> parse_error_json(const http::Response& response) {
  try {
    Json parsed = response.json();
    if (parsed.is_null()) return std::nullopt;
    return parsed;
  } catch (const base::ValueError&) {
    return std::nullopt;
  } catch (const base::TypeError&) {
    return std::nullopt;
  }
}

Json handle_response(const BaseClient& client, http::Response& response, bool unwrap) {
  if (is_no_content_response(response)) return nullptr;
  if (is_success_status(response)) {
    Json parsed = parse_response_content(response);
    if (parsed.is_null()) return nullptr;
    return handle_success_response(client, std::move(parsed), &response, unwrap);
  }
  handle_error_response(client, response);
}

Json parse_response_content(const http::Response& response) {
  const int status = response.status_code();
  if (status == 204) return nullptr;
  const std::string content_type = base::ascii::lower(response.headers().get_or("content-type", ""));
  if (content_type.find("json") != std::string::npos) {
    try {
      return response.json();
    } catch (const base::ValueError&) {
      // Not JSON after all: fall through to the text.
    }
  }
  if (status >= 200 && status < 300) return response.text();
  return nullptr;
}

Json handle_success_response(const BaseClient& client, Json parsed, const http::Response* response, bool unwrap) {
  if (!parsed.is_object() || !parsed.contains("success")) return parsed;
  if (base::py_truthy(parsed["success"])) {
    if (!unwrap) return parsed;
    const auto data = parsed.find("data");
    return data == parsed.end() ? std::move(parsed) : Json(std::move(*data));
  }
  std::optional<std::string> error_type = "UnknownError";
  if (const auto error = parsed.find("error"); error != parsed.end()) {
    error_type = error->is_null() ? std::nullopt
                                  : std::optional<std::string>(error->is_string() ? error->get<std::string>()
                                                                                  : display_form(*error));
  }
  Json rest = Json::object();
  for (const auto& [key, value] : parsed.items()) {
    if (key != "success") rest[key] = value;
  }
  const std::string message = error_format::format_error_dict(rest);
  const auto request_id = BaseClientAccess::extract_request_id(client, {.response = response});
  create_api_error(400, message, {.error_type = error_type, .payload = std::move(parsed), .request_id = request_id})
      .raise();
}

}  // namespace detail

Json BaseClient::request(std::string_view method, std::string_view endpoint, const RequestOptions& options) {
  auto response = detail::perform_request(*this, method, endpoint, options);
  return detail::handle_response(*this, response, true);
}

Json BaseClient::request_with_envelope(std::string_view method, std::string_view endpoint,
                                       const RequestOptions& options) {
  auto response = detail::perform_request(*this, method, endpoint, options);
  return detail::handle_response(*this, response, false);
}

Json BaseClient::post_then_fetch(std::string_view id_key, std::string_view post_endpoint,
                                 std::string_view get_endpoint_fmt, const PostThenFetch& post) {
  RequestOptions options = post.options;
  if (post.json) options.json = post.json;
  if (!post.data.is_null()) options.data = post.data;
  if (!post.files.empty()) options.files = post.files;
  const Json result = request("POST", post_endpoint, options);
  const std::string id = created_id(result, id_key);
  if (id.empty()) throw base::ValueError("Backend did not return " + std::string(id_key));
  return request("GET", replace_id(get_endpoint_fmt, id));
}

}  // namespace rovid_uve
