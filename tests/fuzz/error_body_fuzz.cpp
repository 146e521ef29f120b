// Error shaping over arbitrary failed responses: the status (first byte),
// declared charset and request id (second byte) and body (the rest) come
// from the input.
//
// Promises checked:
//   - a failed response always becomes the APIError subclass its status
//     names, carrying that status, and nothing else is thrown;
//   - the message is "HTTP <status>: " followed by the readable form of the
//     body and, when the response names one, " (Request ID: <id>)"; it is
//     valid UTF-8 whatever the body's bytes and shortens nothing: a body
//     that is no JSON (or JSON null) appears whole, a JSON text as the text
//     itself;
//   - the payload is exactly the body read as JSON (none when it is no JSON
//     or null).
#include <array>
#include <string>

#include "base/pytext.hpp"
#include "base/logging.hpp"
#include "fuzz_support.hpp"
#include "http/response.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/exceptions.hpp"

namespace {

constexpr std::array<std::string_view, 8> kContentTypes{
    "",
    "application/json",
    "application/json; charset=utf-8",
    "text/plain; charset=latin-1",
    "text/plain; charset=\"UTF-16\"",
    "text/html; charset=shift_jis",
    "application/json; charset=x-unknown-charset",
    "application/problem+json; charset=",
};

constexpr std::string_view kRequestId = "req-7f3a";

// A client of its own, the way the SDK's sub-clients reach the shaping.
struct ShapingClient : rovid_uve::BaseClient {
  using rovid_uve::BaseClient::BaseClient;
  using rovid_uve::BaseClient::raise_for_error_status;
};

ShapingClient& client() {
  static ShapingClient instance(
      rovid_uve::BaseClientOptions{.api_url = "http://127.0.0.1:9", .api_key = "fuzz-key", .load_env = false});
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::logging::get_logger("rovid_uve").set_disabled(true);
  client();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int status = 400 + data[0] % 200;
  const std::string_view content_type = kContentTypes[data[1] % kContentTypes.size()];
  // The high bit of the second byte sends a request id.
  const bool with_request_id = (data[1] & 0x80) != 0;
  const std::string body(fuzz::as_text(data + 2, size - 2));

  http::Headers headers;
  if (!content_type.empty()) headers.set("content-type", content_type);
  if (with_request_id) headers.set("x-request-id", kRequestId);
  http::Response response(status, headers, body);

  std::string text;
  if (!fuzz::accepts([&] { text = response.text(); })) fuzz::fail("a complete body has no text form");
  std::optional<base::Json> expected_payload;
  try {
    base::Json parsed = base::loads(text);
    if (!parsed.is_null()) expected_payload = std::move(parsed);
  } catch (const base::ValueError&) {
  }

  try {
    client().raise_for_error_status(response);
    fuzz::fail("raise_for_error_status returned for a failed status");
  } catch (const rovid_uve::APIError& error) {
    const std::string prefix = "HTTP " + std::to_string(status) + ": ";
    const std::string suffix = with_request_id ? " (Request ID: " + std::string(kRequestId) + ")" : "";
    const std::string& message = error.message();
    FUZZ_CHECK(error.request_id() == (with_request_id ? std::optional<std::string>(kRequestId) : std::nullopt),
               message);
    FUZZ_CHECK(message.ends_with(suffix), message);
    FUZZ_CHECK(error.status_code() == status, message);
    FUZZ_CHECK(error.type_name() == rovid_uve::get_exception_class_for_status(status).name,
               std::string(error.type_name()));
    FUZZ_CHECK(message.starts_with(prefix), message);
    FUZZ_CHECK(fuzz::accepts([&] { base::pytext::check_utf8(message); }), message);
    FUZZ_CHECK(error.payload() == expected_payload, message);
    if (!expected_payload) {
      FUZZ_CHECK(message == prefix + text + suffix, message);
    } else if (expected_payload->is_string()) {
      FUZZ_CHECK(message == prefix + expected_payload->get<std::string>() + suffix, message);
    }
  } catch (const std::exception& e) {
    fuzz::fail(std::string("error shaping raised ") + typeid(e).name(), e.what());
  }
  return 0;
}
