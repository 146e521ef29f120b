// Configuration, session building and the session's lifecycle.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "base/logging.hpp"
#include "rovid_uve/_version.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "rovid_uve/client/dotenv.hpp"
#include "rovid_uve/client/detail/session_security.hpp"

namespace rovid_uve {

namespace {

// Drops every record: the library stays silent unless the application
// configures logging.
class DiscardHandler : public base::logging::Handler {
 protected:
  void emit(const base::logging::Record&) override {}
};

base::logging::Logger& quiet_logger(std::string_view name) {
  auto& logger = base::logging::get_logger(name);
  logger.add_handler(std::make_shared<DiscardHandler>());
  return logger;
}

}  // namespace

base::logging::Logger& package_logger() {
  static base::logging::Logger& logger = quiet_logger("rovid_uve");
  return logger;
}

base::logging::Logger& client_logger() {
  static base::logging::Logger& logger = quiet_logger("rovid_uve.client");
  return logger;
}

BaseClient::BaseClient(const BaseClientOptions& options) : parent_client_(options.parent_client) {
  auto& log = client_logger();
  package_logger();
  if (parent_client_) {
    log.debug("Adopting parent client configuration");
    api_url_ = parent_client_->api_url_;
    api_key_ = parent_client_->api_key_;
    timeout_ = parent_client_->timeout_;
    holder_ = parent_client_->holder_;
    timing_ = parent_client_->timing_;
    return;
  }
  timing_ = options.timing ? options.timing : std::shared_ptr<const Timing>(&Timing::system(), [](const Timing*) {});
  holder_ = std::make_shared<detail::SessionHolder>();
  if (options.load_env && !(base::pytext::non_empty(options.api_url) && base::pytext::non_empty(options.api_key))) {
    dotenv::load(options.env_file ? *options.env_file : dotenv::package_env_file());
  }
  auto url = base::pytext::non_empty(options.api_url) ? options.api_url : base::env::get("ZID_API_URL");
  auto key = base::pytext::non_empty(options.api_key) ? options.api_key : base::env::get("ZID_API_KEY");
  timeout_ = options.timeout;
  if (!base::pytext::non_empty(url)) {
    log.error("ZID_API_URL not found in environment or parameters");
    throw base::ValueError("ZID_API_URL not found");
  }
  if (!base::pytext::non_empty(key)) {
    log.error("ZID_API_KEY not found in environment or parameters");
    throw base::ValueError("ZID_API_KEY not found");
  }
  api_url_ = std::move(*url);
  api_key_ = std::move(*key);
  log.info("Initializing client with API URL: " + redact_url_credentials(api_url_));
  holder_->session = build_session(options.timeout);
}

http::SessionOptions BaseClient::session_options(double timeout) const {
  http::SessionOptions settings;
  settings.base_url = api_url_;
  settings.headers = http::Headers{{"X-API-Key", api_key_},
                                   {"User-Agent", std::string(SDK_NAME) + "/" + version()}};
  settings.timeout = http::Timeout{std::min(30.0, timeout), timeout, std::min(30.0, timeout), timeout, std::nullopt};
  settings.follow_redirects = true;
  settings.http2 = false;
  settings.limits = http::Limits{.max_connections = 100, .max_keepalive_connections = 10};
  settings.verify = session_verify_setting(api_url_);
  return settings;
}

std::shared_ptr<http::Session> BaseClient::build_session(double timeout) const {
  return std::make_shared<http::Session>(session_options(timeout));
}

std::shared_ptr<http::Session> BaseClient::http_session() const {
  std::lock_guard lock(holder_->mutex);
  return holder_->session;
}

void BaseClient::set_http_session(std::shared_ptr<http::Session> session) {
  std::lock_guard lock(holder_->mutex);
  holder_->session = std::move(session);
}

void BaseClient::set_timeout(double seconds) {
  timeout_ = seconds;
  if (!owns_session()) return;
  auto current = http_session();
  if (!current) return;
  current->close();
  set_http_session(build_session(seconds));
}

void BaseClient::ensure_session_alive() {
  auto current = http_session();
  if (!current) {
    if (owns_session()) set_http_session(build_session(timeout_));
    return;
  }
  try {
    (void)current->headers();
  } catch (const base::Exception& e) {
    const bool recognised_kind = dynamic_cast<const base::RuntimeError*>(&e) != nullptr ||
                                 dynamic_cast<const base::AttributeError*>(&e) != nullptr;
    const std::string text = e.message();
    if (!recognised_kind || (base::ascii::lower(text).find("closed") == std::string::npos &&
                             text.find("NoneType") == std::string::npos)) {
      throw;
    }
    client_logger().debug("HTTP client was closed, recreating");
    if (owns_session()) set_http_session(build_session(timeout_));
  }
}

void BaseClient::close() {
  if (!owns_session()) return;
  if (auto current = http_session()) current->close();
}

std::shared_ptr<const http::Response> BaseClient::last_response() const {
  std::lock_guard lock(last_response_mutex_);
  return last_response_;
}

void BaseClient::store_last_response(const http::Response& response) {
  auto stored = std::make_shared<const http::Response>(response);
  std::lock_guard lock(last_response_mutex_);
  last_response_ = std::move(stored);
}

}  // namespace rovid_uve
