// The base of every REST client of the SDK.
//
// A BaseClient either owns one HTTP session to the platform or shares the
// session of a parent client (the facade hands its sub-clients
// build_shared_config()). A REST client derives from it and makes every call
// through the protected request(), request_with_envelope() or
// post_then_fetch(): a liveness check, one total time-out budget, up to four
// attempts with jittered back-off on connect failures, time-outs and the
// statuses 408/429/500/502/503/504; a response below 400 is parsed by content
// type and the platform's {"success", "data"} envelope unwrapped; a failure
// becomes an APIError subclass with status, error type, payload, request id
// and a readable message (detail/error_format.hpp). The attempt loop and the
// error shaping live in client/detail/base_internal.hpp.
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

namespace detail {
struct SessionHolder;
struct BaseClientAccess;
}  // namespace detail

// The loggers of the transport.
base::logging::Logger& package_logger();  // "rovid_uve"
base::logging::Logger& client_logger();   // "rovid_uve.client"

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

class BaseClient {
 public:
  explicit BaseClient(const BaseClientOptions& options = {});
  virtual ~BaseClient() = default;
  BaseClient(const BaseClient&) = delete;
  BaseClient& operator=(const BaseClient&) = delete;

  const std::string& api_url() const noexcept { return api_url_; }
  void set_api_url(std::string url) { api_url_ = std::move(url); }
  const std::string& api_key() const noexcept { return api_key_; }
  void set_api_key(std::string key) { api_key_ = std::move(key); }

  double timeout() const noexcept { return timeout_; }
  // Stores the time-out; an owning client closes its session and builds a
  // new one with it.
  void set_timeout(double seconds);

  // The current session (shared with the parent's family), or null. Callers
  // may send raw requests and streams on it; the facade hands a replaced
  // session to its sub-clients through set_http_session().
  std::shared_ptr<http::Session> http_session() const;
  void set_http_session(std::shared_ptr<http::Session> session);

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

  // Every language model of the account, read in pages of 1000 and served
  // from a per-client cache within its time to live.
  std::vector<base::Json> list_language_models(bool force_refresh = false);

 protected:
  // --- REST calls of the derived clients ------------------------------------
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
  // "{id}" replaced by the id quoted as one path segment; base::ValueError
  // "Backend did not return <id_key>" when there is no id.
  base::Json post_then_fetch(std::string_view id_key, std::string_view post_endpoint,
                             std::string_view get_endpoint_fmt, const PostThenFetch& post = {});

  // For requests sent on the session directly (streams): returns for 204 and
  // 2xx, else reads a streamed body and throws the shaped APIError.
  void raise_for_error_status(http::Response& response);
  // The first non-blank "x-request-id" of the response, the request that
  // produced it, the given request, or else the last response.
  std::optional<std::string> extract_request_id(const RequestIdSources& sources = {}) const;

  // --- session ----------------------------------------------------------------
  const BaseClient* parent_client() const noexcept { return parent_client_; }
  bool owns_session() const noexcept { return parent_client_ == nullptr; }
  // The settings of every session of this client for a time-out T: base URL,
  // X-API-Key and User-Agent, connect/write min(30, T), read/pool T,
  // redirects followed, HTTP/1.1, pool 100/10, the TLS setting of the URL.
  // A client that builds a session of its own (the asynchronous run path)
  // starts from them.
  http::SessionOptions session_options(double timeout) const;
  // A new session with those settings.
  std::shared_ptr<http::Session> build_session(double timeout) const;
  // Builds a session when there is none, replaces one that reports itself
  // closed (owning clients only).
  void ensure_session_alive();

  const Timing& timing() const noexcept { return *timing_; }

  // The last response below 400 of any request of this client, or null.
  std::shared_ptr<const http::Response> last_response() const;

  // --- the language-model list cache ----------------------------------------
  double lm_cache_ttl() const;
  void set_lm_cache_ttl(double seconds);
  // Forget the language-model list (the next call fetches).
  void reset_language_model_cache();

 private:
  friend struct detail::BaseClientAccess;

  void store_last_response(const http::Response& response);

  const BaseClient* parent_client_ = nullptr;
  std::string api_url_;
  std::string api_key_;
  double timeout_ = 30.0;
  std::shared_ptr<detail::SessionHolder> holder_;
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
