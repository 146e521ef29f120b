// The base of every REST client of the SDK.
//
// A BaseClient either owns one HTTP session to the platform or shares the
// session of a parent client (the facade hands its sub-clients
// build_shared_config()). Every REST call goes through request(),
// request_with_envelope() or post_then_fetch():
//
//   perform_request   liveness check, one total time-out budget, up to four
//                     attempts with jittered back-off on connect failures,
//                     time-outs and the statuses 408/429/500/502/503/504;
//   handle_response   judges the response, parses the body by content type
//                     and unwraps the platform's {"success", "data"} envelope;
//   error shaping     a failed response or transport failure becomes an
//                     APIError subclass with status, error type, payload,
//                     request id and a readable message (error_format.hpp).
//
// Decoded results are base::Json: a JSON value, a text (a body that was not
// parsed as JSON) as a JSON string, and null for "absent".
//
// The API key is never logged. Loggers: "rovid_uve" and "rovid_uve.client",
// each with a handler that discards records, so nothing reaches standard
// error unless the application configures logging.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "http/errors.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/session.hpp"
#include "rovid_uve/client/retry.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/exceptions.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

class BaseClient;

// The loggers of the transport.
base::logging::Logger& package_logger();  // "rovid_uve"
base::logging::Logger& client_logger();   // "rovid_uve.client"

// The shaped error of a failed request: the exception to throw and a view of
// it as an APIError.
class ShapedError {
 public:
  ShapedError() = default;
  explicit ShapedError(std::exception_ptr error);

  explicit operator bool() const noexcept { return error_ != nullptr; }
  const APIError& operator*() const noexcept { return *api_; }
  const APIError* operator->() const noexcept { return api_; }
  const std::exception_ptr& exception() const noexcept { return error_; }
  void set_cause(std::exception_ptr cause) const;
  [[noreturn]] void raise() const { std::rethrow_exception(error_); }

 private:
  std::exception_ptr error_;
  APIError* api_ = nullptr;
};

// Options of one REST request. Everything but `timeout` goes to the HTTP
// session unchanged on every attempt.
struct RequestOptions {
  base::Json params;  // null: none
  http::Headers headers;
  std::optional<base::Json> json;
  base::Json data;  // null: none
  std::vector<http::FilePart> files;
  std::optional<std::string> content;
  // Not given: the client's time-out; kNoTimeout: no limit; a number of
  // seconds or a StructuredTimeout: the budget of the whole request.
  TimeoutSetting timeout = kUnsetTimeout;
};

struct BaseClientOptions {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  double timeout = 30.0;
  // Share this client's configuration and session; everything above is then
  // ignored. The parent must outlive the construction only.
  const BaseClient* parent_client = nullptr;
  bool load_env = true;
  // The ".env" file read when load_env holds and the URL or key is missing;
  // dotenv::package_env_file() when not given.
  std::optional<std::filesystem::path> env_file;
  // Time and chance of the retry loop; Timing::system() when not given.
  // Sub-clients adopt their parent's.
  std::shared_ptr<const Timing> timing;
};

// Which headers a request id is read from.
struct RequestIdSources {
  const http::Response* response = nullptr;
  const http::Request* request = nullptr;
};

// The named parts of a shaped API error.
struct ApiErrorFields {
  std::optional<std::string> error_type;
  std::optional<base::Json> payload;
  std::optional<std::string> request_id;
  const ExceptionClass* exception_class = nullptr;
  std::optional<std::string> category;
  std::optional<std::string> error_code;
  std::optional<bool> retryable;
};

// The session shared by an owning client and its sub-clients. When the owner
// replaces its session, every sub-client sees the new one.
struct SessionHolder {
  mutable std::mutex mutex;
  std::shared_ptr<http::Session> session;
};

class BaseClient {
 public:
  explicit BaseClient(const BaseClientOptions& options = {});
  virtual ~BaseClient() = default;
  BaseClient(const BaseClient&) = delete;
  BaseClient& operator=(const BaseClient&) = delete;

  // --- configuration and session ---------------------------------------
  const std::string& api_url() const noexcept { return api_url_; }
  void set_api_url(std::string url) { api_url_ = std::move(url); }
  const std::string& api_key() const noexcept { return api_key_; }
  void set_api_key(std::string key) { api_key_ = std::move(key); }

  double timeout() const noexcept { return timeout_; }
  // Stores the time-out; an owning client closes its session and builds a
  // new one with it.
  void set_timeout(double seconds);

  const BaseClient* parent_client() const noexcept { return parent_client_; }
  bool owns_session() const noexcept { return parent_client_ == nullptr; }
  // The current session (shared with the parent's family), or null.
  std::shared_ptr<http::Session> http_session() const;
  void set_http_session(std::shared_ptr<http::Session> session);
  const std::shared_ptr<SessionHolder>& session_holder() const noexcept { return holder_; }

  const Timing& timing() const noexcept { return *timing_; }
  const std::shared_ptr<const Timing>& timing_ptr() const noexcept { return timing_; }
  void set_timing(std::shared_ptr<const Timing> timing);

  // The settings of every session of this client for a time-out T: base URL,
  // X-API-Key and User-Agent, connect/write min(30, T), read/pool T,
  // redirects followed, HTTP/1.1, pool 100/10, the TLS setting of the URL.
  http::SessionOptions session_options(double timeout) const;
  // A new session with those settings.
  std::shared_ptr<http::Session> build_session(double timeout) const;

  // Builds a session when there is none, replaces one that reports itself
  // closed (owning clients only).
  void ensure_session_alive();
  // Closes an owned session; a sub-client's close does nothing.
  void close();

  // Scoped use: closes the client when the scope ends.
  class Scope {
   public:
    explicit Scope(BaseClient& client) : client_(&client) {}
    ~Scope() { client_->close(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    BaseClient& operator*() const noexcept { return *client_; }
    BaseClient* operator->() const noexcept { return client_; }

   private:
    BaseClient* client_;
  };
  [[nodiscard]] Scope scoped() { return Scope(*this); }

  // --- REST calls --------------------------------------------------------
  // The decoded result with the success envelope unwrapped to its data.
  base::Json request(std::string_view method, std::string_view endpoint, const RequestOptions& options = {});
  // The decoded result with the envelope kept.
  base::Json request_with_envelope(std::string_view method, std::string_view endpoint,
                                   const RequestOptions& options = {});

  struct PostThenFetch {
    std::optional<base::Json> json;
    base::Json data;  // null: none
    std::vector<http::FilePart> files;
    RequestOptions options;  // further options of the POST
  };
  // POSTs, reads the created id from `id_key` and GETs get_endpoint_fmt with
  // "{id}" replaced; base::ValueError "Backend did not return <id_key>"
  // when there is no id.
  base::Json post_then_fetch(std::string_view id_key, std::string_view post_endpoint,
                             std::string_view get_endpoint_fmt, const PostThenFetch& post = {});

  // Every language model of the account, read in pages of 1000 and served
  // from a per-client cache within its time to live.
  std::vector<base::Json> list_language_models(bool force_refresh = false);
  double lm_cache_ttl() const;
  void set_lm_cache_ttl(double seconds);

  // The last response below 400 of any request of this client, or null.
  std::shared_ptr<const http::Response> last_response() const;

  // --- the attempt loop ----------------------------------------------------
  http::Response perform_request(std::string_view method, std::string_view endpoint,
                                 const RequestOptions& options = {});
  http::RequestOptions attempt_request_options(const RequestOptions& options,
                                                        const TimeoutSetting& timeout_arg,
                                                        double request_started_at,
                                                        TimeoutBudget timeout_budget) const;
  struct AttemptContext {
    std::string_view method;
    std::string_view endpoint;
    int attempt;
    const RetryPolicy& policy;
    double request_started_at;
    TimeoutBudget timeout_budget;
  };
  // (the response, nothing) on a status below 400; (nothing, its error) when
  // another attempt follows; throws when none does.
  std::pair<std::optional<http::Response>, ShapedError> handle_response_attempt(http::Response response,
                                                                                const AttemptContext& context);
  // The shaped error when another attempt follows; throws when none does.
  ShapedError handle_transport_error(const http::TransportError& error, const AttemptContext& context);

  // --- responses ------------------------------------------------------------
  base::Json handle_response(http::Response& response, bool unwrap = true);
  base::Json parse_response_content(const http::Response& response) const;
  base::Json handle_success_response(base::Json parsed, const http::Response* response, bool unwrap);

  static std::optional<int> response_status_code(const http::Response& response);
  static bool is_no_content_response(const http::Response& response);
  static bool is_success_status(const http::Response& response);
  static std::optional<base::Json> parse_error_json(const http::Response& response);
  static std::string get_error_message(const http::Response& response);

  // --- error shaping ----------------------------------------------------------
  [[noreturn]] void handle_error_response(http::Response& response);
  void raise_for_error_status(http::Response& response);
  std::pair<ShapedError, std::optional<std::string>> build_api_error_from_response(
      const http::Response& response) const;
  ShapedError create_api_error(std::optional<int> status, std::string_view message,
                               const ApiErrorFields& fields = {}) const;
  [[noreturn]] void raise_api_error(std::optional<int> status, std::string_view message,
                                    const ApiErrorFields& fields = {}) const;
  ShapedError create_transport_error(const http::TransportError& failure, std::string_view method,
                                     std::string_view endpoint) const;
  std::optional<std::string> extract_request_id(const RequestIdSources& sources = {}) const;

  static bool is_retryable_transport_error(const http::TransportError& error);

 protected:
  // Forget the language-model list (the next call fetches).
  void reset_language_model_cache();

 private:
  void store_last_response(const http::Response& response);

  const BaseClient* parent_client_ = nullptr;
  std::string api_url_;
  std::string api_key_;
  double timeout_ = 30.0;
  std::shared_ptr<SessionHolder> holder_;
  std::shared_ptr<const Timing> timing_;

  // The list and its time are read and replaced whole under this lock; a
  // fetch itself runs unlocked, so two callers may both fetch.
  mutable std::mutex lm_cache_mutex_;
  std::optional<std::vector<base::Json>> lm_cache_;
  double lm_cache_time_ = 0.0;
  double lm_cache_ttl_ = 300.0;

  mutable std::mutex last_response_mutex_;
  std::shared_ptr<const http::Response> last_response_;
};

}  // namespace rovid_uve
