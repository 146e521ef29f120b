#include "http/session.hpp"

#include <mutex>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "http/errors.hpp"
#include "http/pool.hpp"
#include "http/transfer.hpp"
#include "http/url.hpp"

namespace http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using base::ascii::upper;

void check_scheme(const std::string& url) {
  const auto scheme = urlsplit(url).scheme;
  if (scheme.empty()) {
    throw UnsupportedProtocol("Request URL is missing an 'http://' or 'https://' protocol.");
  }
  if (scheme != "http" && scheme != "https") {
    throw UnsupportedProtocol("Request URL has an unsupported protocol '" + scheme + "://'.");
  }
}

}  // namespace

struct Session::Impl {
  SessionOptions options;
  std::shared_ptr<detail::Pool> pool;

  Response send(std::string_view method, std::string_view url, const RequestOptions& request,
                bool stream);
};

Session::Session(SessionOptions options) : impl_(std::make_shared<Impl>()) {
  global_init();
  impl_->options = std::move(options);
  impl_->pool = std::make_shared<detail::Pool>(impl_->options.limits.max_connections,
                                               impl_->options.limits.max_keepalive_connections);
}

Session::~Session() { close(); }

Response Session::request(std::string_view method, std::string_view url,
                          const RequestOptions& options) {
  return impl_->send(method, url, options, false);
}

Response Session::stream(std::string_view method, std::string_view url,
                         const RequestOptions& options) {
  return impl_->send(method, url, options, true);
}

const Headers& Session::headers() const {
  if (impl_->pool->closed()) {
    throw base::RuntimeError("Cannot read the headers of a session that has been closed.");
  }
  return impl_->options.headers;
}

const SessionOptions& Session::options() const noexcept { return impl_->options; }
const std::string& Session::base_url() const noexcept { return impl_->options.base_url; }
const Timeout& Session::timeout() const noexcept { return impl_->options.timeout; }
const Verify& Session::verify() const noexcept { return impl_->options.verify; }
void Session::close() noexcept { impl_->pool->close(); }
bool Session::is_closed() const noexcept { return impl_->pool->closed(); }
int Session::idle_connections() const { return impl_->pool->idle(); }

Response Session::Impl::send(std::string_view method_in, std::string_view url,
                             const RequestOptions& request, bool stream) {
  if (pool->closed()) {
    throw base::RuntimeError("Cannot send a request, as the session has been closed.");
  }
  const auto request_start = detail::Clock::now();
  const Timeout timeout = request.timeout.is_unset()  ? options.timeout
                          : request.timeout.is_null() ? Timeout::none()
                                                      : *request.timeout;
  std::string method = upper(method_in);
  std::string target = with_query(encode_unsafe(merge_url(options.base_url, url)), request.params);
  Headers headers = options.headers;
  headers.update(request.headers);
  std::shared_ptr<detail::RequestBody> body = detail::make_body(request, headers);
  const bool follow = request.follow_redirects.value_or(options.follow_redirects);

  for (int hop = 0;; ++hop) {
    check_scheme(target);
    auto sent = std::make_shared<const Request>(Request{method, target, headers});
    if (body) body->rewind();
    auto transfer = std::make_unique<detail::Transfer>(pool, sent, body, timeout, request_start,
                                                       options.verify);
    if (request.interrupt || request.wake_by) transfer->set_interruption(request.interrupt, request.wake_by);
    transfer->start();
    // A streamed body may last as long as the caller reads it: the overall
    // bound ends with the headers, the read bound still applies.
    if (stream) transfer->end_total_bound();
    const int status = transfer->status();
    const auto location = transfer->headers().get("location");
    if (!follow || !is_redirect(status) || !location) {
      auto init = transfer->init();
      if (stream) return Response(std::move(init), std::move(transfer));
      std::string content;
      while (transfer->read_more(content)) {
      }
      transfer->close();
      return Response(std::move(init), std::move(content));
    }
    if (hop >= options.max_redirects) {
      transfer->close();
      throw TooManyRedirects("Exceeded maximum allowed redirects.", sent);
    }
    const std::string next = encode_unsafe(resolve_reference(target, *location));
    const auto next_scheme = urlsplit(next).scheme;
    if (urlsplit(target).scheme == "https" && next_scheme == "http") {
      transfer->close();
      throw InsecureRedirect("Refusing to follow a redirect from https to http: " + next, sent);
    }
    // Read the redirect's own body so that its connection can be reused.
    try {
      std::string sink;
      while (transfer->read_more(sink)) sink.clear();
    } catch (const TransportError&) {
    }
    transfer->close();

    if (status == 303 || ((status == 301 || status == 302) && method != "HEAD")) {
      if (method != "GET" && method != "HEAD") {
        method = "GET";
        body.reset();
        headers.remove("Content-Length");
        headers.remove("Content-Type");
        headers.remove("Transfer-Encoding");
      }
    }
    if (!(origin_of(next) == origin_of(target))) {
      for (const auto& name : options.credential_headers) headers.remove(name);
    }
    target = next;
  }
}

}  // namespace http
