// Shaping failed responses and transport failures into the SDK's errors.
#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "rovid_uve/client/detail/error_format.hpp"

namespace rovid_uve {

using base::Json;

namespace {

template <class Error>
const ExceptionClass& class_of(std::string_view name) {
  static const ExceptionClass cls{name, [](std::string message, const APIErrorOptions& options) {
                                    return std::make_exception_ptr(Error(std::move(message), options));
                                  }};
  return cls;
}

std::optional<std::string> request_id_of(const http::Headers& headers) {
  return rovid_uve::extract_request_id([&headers](std::string_view name) -> std::optional<Json> {
    auto value = headers.get(name);
    if (!value) return std::nullopt;
    return Json(std::move(*value));
  });
}

// The error type named by a JSON object body: its "error" member.
std::optional<std::string> error_type_of(const std::optional<Json>& payload) {
  if (!payload || !payload->is_object()) return std::nullopt;
  const auto it = payload->find("error");
  if (it == payload->end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : detail::display_form(*it);
}

}  // namespace

std::optional<std::string> BaseClient::extract_request_id(const RequestIdSources& sources) const {
  if (sources.response) {
    if (auto id = request_id_of(sources.response->headers())) return id;
    if (const auto& request = sources.response->request()) {
      if (auto id = request_id_of(request->headers)) return id;
    }
  }
  if (sources.request) return request_id_of(sources.request->headers);
  if (auto last = last_response()) return request_id_of(last->headers());
  return std::nullopt;
}

void BaseClient::raise_for_error_status(http::Response& response) {
  if (detail::is_no_content_response(response) || detail::is_success_status(response)) return;
  detail::handle_error_response(*this, response);
}

namespace detail {

ShapedError::ShapedError(std::exception_ptr error) : error_(std::move(error)) {
  if (!error_) return;
  try {
    std::rethrow_exception(error_);
  } catch (APIError& e) {
    api_ = &e;  // the object lives as long as error_ refers to it
  } catch (...) {
    throw std::logic_error("a shaped error must be an APIError");
  }
}

void ShapedError::set_cause(std::exception_ptr cause) const {
  if (api_) api_->set_cause(std::move(cause));
}

ShapedError create_api_error(std::optional<int> status, std::string_view message, const ApiErrorFields& fields) {
  const ExceptionClass& cls = fields.exception_class ? *fields.exception_class : get_exception_class_for_status(status);
  const std::string text = error_format::format_api_error_message(message, status, fields.request_id);
  return ShapedError(cls.make(text, APIErrorOptions{.status_code = status,
                                                    .error_type = fields.error_type,
                                                    .payload = fields.payload,
                                                    .request_id = fields.request_id,
                                                    .error_code = fields.error_code,
                                                    .category = fields.category,
                                                    .retryable = fields.retryable}));
}

std::pair<ShapedError, std::optional<std::string>> build_api_error_from_response(const BaseClient& client,
                                                                                 const http::Response& response) {
  auto payload = parse_error_json(response);
  // The message from the same decoded body.
  const std::string message = error_format::error_message_from_body(response.text(), payload);
  auto error_type = error_type_of(payload);
  auto request_id = BaseClientAccess::extract_request_id(client, {.response = &response});
  auto error =
      create_api_error(response.status_code(), message,
                       {.error_type = std::move(error_type), .payload = std::move(payload), .request_id = request_id});
  return {std::move(error), std::move(request_id)};
}

void handle_error_response(const BaseClient& client, http::Response& response) {
  if (response.is_stream() && !response.is_read()) response.read();
  build_api_error_from_response(client, response).first.raise();
}

ShapedError create_transport_error(const BaseClient& client, const http::TransportError& failure,
                                   std::string_view method, std::string_view endpoint) {
  const auto& request = failure.request();
  const auto request_id = BaseClientAccess::extract_request_id(client, {.request = request.get()});
  const std::string label = base::ascii::upper(method);

  struct Row {
    const ExceptionClass& cls;
    const ErrorDescriptor& descriptor;
    std::string_view prefix;
  };
  const Row row = failure.is_timeout()
                      ? Row{class_of<TimeoutError>("TimeoutError"), descriptors::timeout(), "Request timed out during "}
                  : failure.is_connect_failure()
                      ? Row{class_of<NetworkError>("NetworkError"), descriptors::network(), "Network error during "}
                      : Row{class_of<APIError>("APIError"), descriptors::unknown(), "Request failed during "};
  const std::string message = std::string(row.prefix) + label + " " + std::string(endpoint) + ": " + failure.message();
  return create_api_error(std::nullopt, message,
                          {.error_type = std::string(failure.type_name()),
                           .request_id = request_id,
                           .exception_class = &row.cls,
                           .category = row.descriptor.category(),
                           .error_code = row.descriptor.error_code(),
                           .retryable = row.descriptor.retryable()});
}

}  // namespace detail

}  // namespace rovid_uve
