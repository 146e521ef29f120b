#include "http/transfer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <sys/socket.h>

#include "base/ascii.hpp"
#include "base/interrupt.hpp"
#include "http/errors.hpp"
#include "http/url.hpp"

namespace http::detail {
namespace {

double since(Clock::time_point t, Clock::time_point now) {
  return std::chrono::duration<double>(now - t).count();
}

// Whether headers announce body bytes (a non-zero length, or chunks).
bool announces_body(const Headers& headers) {
  if (headers.get("transfer-encoding")) return true;
  const auto length = headers.get("content-length");
  return length && length->find_first_not_of("0 \t") != std::string::npos;
}

// A zero (or negative) bound expires as soon as its phase begins.
bool expires_at_once(const std::optional<double>& bound) { return bound && *bound <= 0; }

long to_ms(double seconds) {
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= static_cast<double>(LONG_MAX / 2) ? LONG_MAX / 2 : std::max(1L, static_cast<long>(ms));
}

long curl_tls_version(TlsVersion v) {
  switch (v) {
    case TlsVersion::TLSv1: return CURL_SSLVERSION_TLSv1_0;
    case TlsVersion::TLSv1_1: return CURL_SSLVERSION_TLSv1_1;
    case TlsVersion::TLSv1_2: return CURL_SSLVERSION_TLSv1_2;
    case TlsVersion::TLSv1_3: return CURL_SSLVERSION_TLSv1_3;
  }
  return CURL_SSLVERSION_TLSv1_2;
}

}  // namespace

Transfer::Transfer(std::shared_ptr<Pool> pool, std::shared_ptr<const Request> request,
                   std::shared_ptr<RequestBody> body, const Timeout& timeout,
                   Clock::time_point request_start, const Verify& verify)
    : pool_(std::move(pool)),
      request_(std::move(request)),
      body_(std::move(body)),
      timeout_(timeout),
      request_start_(request_start),
      verify_(verify) {}

Transfer::~Transfer() { close(); }

void Transfer::configure() {
  CURL* e = handle_->easy;
  curl_easy_reset(e);
  const std::string& method = request_->method;
  curl_easy_setopt(e, CURLOPT_URL, request_->url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_prereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  // A request is sent at most once: a new socket wanted after the request
  // went out is libcurl resending it on another connection, which is
  // refused (see refuse_resend).
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
  // A connection keeps the close hook it was made with, and may outlive
  // this transfer: the hook belongs to the handle.
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Handle::close_socket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, handle_.get());
  // libcurl's own check of a kept-alive connection misses a TLS close
  // alert waiting on it; such a connection is left for a new one.
  if (handle_->idle_connection_spoiled()) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   timeout_.connect ? to_ms(*timeout_.connect) : LONG_MAX / 2);

  bool has_content_type = false;
  for (const auto& [name, value] : request_->headers) {
    if (base::ascii::iequals(name, "Content-Type")) has_content_type = true;
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  header_list_ = curl_slist_append(header_list_, "Expect:");
  if (!has_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");

  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (body_) {
    const auto size = body_->size();
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::on_read);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    // libcurl rewinds the body itself whenever it must send it again.
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::on_seek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     size ? static_cast<curl_off_t>(*size) : static_cast<curl_off_t>(-1));
    if (!size) header_list_ = curl_slist_append(header_list_, "Transfer-Encoding: chunked");
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list_);

  if (const bool* flag = std::get_if<bool>(&verify_)) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, *flag ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, *flag ? 2L : 0L);
  } else if (const auto* cafile = std::get_if<std::string>(&verify_)) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CAINFO, cafile->c_str());
  } else {
    const auto& ctx = std::get<std::shared_ptr<const TlsContext>>(verify_);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, ctx->verify_required() ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, ctx->check_hostname() ? 2L : 0L);
    if (ctx->minimum_version()) {
      curl_easy_setopt(e, CURLOPT_SSLVERSION, curl_tls_version(*ctx->minimum_version()));
    }
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::on_ssl_ctx);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
  }
}

void Transfer::start() {
  started_ = Clock::now();
  // A zero bound expires at once, before anything is sent.
  if (expires_at_once(timeout_.connect)) fail_timeout(Phase::Connecting);
  handle_ = pool_->acquire(timeout_.pool, request_);
  started_ = Clock::now();
  configure();
  if (curl_multi_add_handle(handle_->multi, handle_->easy) != CURLM_OK) {
    abort();
    throw TransportError("libcurl refused the transfer", request_);
  }
  attached_ = true;
  drive([this] { return headers_done_; });
  headers_at_ = Clock::now();
}

Response::Init Transfer::init() const {
  return Response::Init{
      .status_code = status_,
      .reason_phrase = reason_,
      .http_version = version_,
      .headers = headers_,
      .url = request_->url,
      .request = request_,
      .elapsed = since(request_start_, headers_at_),
  };
}

bool Transfer::read_more(std::string& out) {
  if (!buffer_.empty()) {
    out += buffer_;
    buffer_.clear();
    return true;
  }
  if (!attached_) return false;
  if (phase_ == Phase::Reading) last_recv_ = Clock::now();  // waiting starts now
  drive([this] { return !buffer_.empty(); });
  if (!buffer_.empty()) {
    out += buffer_;
    buffer_.clear();
    return true;
  }
  finish();
  return false;
}

template <class Cond>
void Transfer::drive(Cond&& cond) {
  while (!cond() && !done_) {
    check_interruptions();
    check_deadlines();
    int running = 0;
    const CURLMcode mc = curl_multi_perform(handle_->multi, &running);
    if (callback_error_) {
      auto error = callback_error_;
      abort();
      std::rethrow_exception(error);
    }
    if (mc != CURLM_OK) {
      const std::string text = curl_multi_strerror(mc);
      abort();
      throw TransportError(text, request_);
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(handle_->multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (cond() || done_) break;
    check_deadlines();
    // A Ctrl+C wakes the wait at once through the interrupt pipe.
    const int interrupt_fd = base::keyboard_interrupt_wake_fd();
    curl_waitfd extra{interrupt_fd, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(handle_->multi, interrupt_fd >= 0 ? &extra : nullptr, interrupt_fd >= 0 ? 1 : 0,
                    static_cast<int>(wait_ms()), nullptr);
  }
  if (done_ && result_ != CURLE_OK) fail(result_);
}

void Transfer::check_interruptions() {
  try {
    base::raise_if_keyboard_interrupt();
    if (interrupt_) interrupt_();
  } catch (...) {
    abort();
    throw;
  }
}

void Transfer::check_deadlines() {
  const auto now = Clock::now();
  if (timeout_.total && since(request_start_, now) >= *timeout_.total) fail_timeout(phase_);
  switch (phase_) {
    case Phase::Connecting:
      if (timeout_.connect && since(started_, now) >= *timeout_.connect) fail_timeout(phase_);
      break;
    case Phase::Writing:
      if (timeout_.write && since(last_send_, now) >= *timeout_.write) fail_timeout(phase_);
      break;
    case Phase::Reading:
      if (timeout_.read && since(last_recv_, now) >= *timeout_.read) fail_timeout(phase_);
      break;
  }
}

long Transfer::wait_ms() const {
  const auto now = Clock::now();
  double left = 1.0;
  auto consider = [&](const std::optional<double>& bound, Clock::time_point from) {
    if (bound) left = std::min(left, *bound - since(from, now));
  };
  consider(timeout_.total, request_start_);
  if (phase_ == Phase::Connecting) consider(timeout_.connect, started_);
  if (phase_ == Phase::Writing) consider(timeout_.write, last_send_);
  if (phase_ == Phase::Reading) consider(timeout_.read, last_recv_);
  if (wake_by_) left = std::min(left, since(now, *wake_by_));
  if (left <= 0) return 0;
  return to_ms(left);
}

std::exception_ptr Transfer::timeout_error(Phase phase) const {
  switch (phase) {
    case Phase::Connecting:
      return std::make_exception_ptr(ConnectTimeout("Timed out while connecting", request_));
    case Phase::Writing:
      return std::make_exception_ptr(WriteTimeout("Timed out while sending the request", request_));
    case Phase::Reading: break;
  }
  return std::make_exception_ptr(ReadTimeout("Timed out while reading the response", request_));
}

void Transfer::fail_timeout(Phase phase) {
  auto error = timeout_error(phase);
  abort();
  std::rethrow_exception(error);
}

void Transfer::fail(CURLcode code) {
  std::string text = errbuf_[0] ? std::string(errbuf_) : curl_easy_strerror(code);
  const bool tls = request_->url.rfind("https:", 0) == 0;
  const Phase phase = phase_;
  long new_connections = 0;
  curl_easy_getinfo(handle_->easy, CURLINFO_NUM_CONNECTS, &new_connections);
  // Under TLS 1.3 a peer that rejects the handshake (a missing or untrusted
  // client certificate) does so after the client has finished its part: the
  // alert, or the closed socket, shows only when the client first writes or
  // reads. So a failure on a TLS connection before any answer byte is a
  // failed connection when it carries the peer's alert, or when the
  // connection was fresh and not a byte of the request could be sent on it.
  // A connection that broke after the request went out is not: the server
  // may have read it.
  const bool rejected_handshake =
      tls && !got_bytes_ &&
      ((new_connections > 0 && !request_went_out()) || text.find("alert") != std::string::npos);
  abort();
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      fail_timeout(phase);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      throw ConnectError(text, request_);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (phase == Phase::Connecting || rejected_handshake) throw ConnectError(text, request_);
      if (code == CURLE_SEND_ERROR) throw WriteError(text, request_);
      throw ReadError(text, request_);
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      throw RemoteProtocolError(text, request_);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      throw UnsupportedProtocol(text, request_);
    default:
      throw TransportError(text, request_);
  }
}

void Transfer::finish() noexcept {
  // The body ended cleanly: the connection stays in the handle's cache.
  if (!handle_) return;
  if (attached_) curl_multi_remove_handle(handle_->multi, handle_->easy);
  attached_ = false;
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  pool_->release(std::move(handle_));
}

void Transfer::abort() noexcept {
  if (!handle_) return;
  if (attached_ && !done_) {
    // Leaving mid-transfer: libcurl closes the connection rather than
    // reuse it with a half-read response on it.
    curl_easy_setopt(handle_->easy, CURLOPT_FORBID_REUSE, 1L);
  }
  finish();
}

void Transfer::close() noexcept {
  if (done_ && result_ == CURLE_OK && buffer_.empty()) {
    finish();
  } else {
    abort();
  }
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  if (expires_at_once(t->timeout_.read)) {
    // The answer has started, but a zero read bound expired the moment
    // reading began: however fast the server was, it is not taken.
    t->callback_error_ = t->timeout_error(Phase::Reading);
    return 0;
  }
  const std::string_view line(data, size * n);
  const auto now = Clock::now();
  t->phase_ = Phase::Reading;
  t->last_recv_ = now;
  t->got_bytes_ = true;
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 1xx answer, the headers start again).
    const std::string status_line(base::ascii::rtrim_view(line, "\r\n"));
    const auto sp1 = status_line.find(' ');
    t->version_ = status_line.substr(0, sp1);
    t->status_ = 0;
    t->reason_.clear();
    t->headers_ = Headers();
    if (sp1 != std::string::npos) {
      const auto sp2 = status_line.find(' ', sp1 + 1);
      t->status_ = std::atoi(status_line.substr(sp1 + 1, sp2 - sp1 - 1).c_str());
      if (sp2 != std::string::npos) t->reason_ = status_line.substr(sp2 + 1);
    }
    return size * n;
  }
  const std::string text(base::ascii::rtrim_view(line, "\r\n"));
  if (text.empty()) {
    if (t->status_ >= 200) {
      t->headers_done_ = true;
      // A 204 or 304 ends with its headers. A server that still announces a
      // body may send it after them, where it would be taken for the next
      // answer on this connection: such a connection is not reused.
      if ((t->status_ == 204 || t->status_ == 304) && announces_body(t->headers_)) {
        curl_easy_setopt(t->handle_->easy, CURLOPT_FORBID_REUSE, 1L);
      }
    }
    return size * n;
  }
  const auto colon = text.find(':');
  if (colon != std::string::npos) {
    t->headers_.add(base::ascii::trim_view(text.substr(0, colon), " \t"),
                    base::ascii::trim_view(text.substr(colon + 1), " \t"));
  }
  return size * n;
}

std::size_t Transfer::on_write(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->buffer_.append(data, size * n);
  t->last_recv_ = Clock::now();
  t->got_bytes_ = true;
  return size * n;
}

std::size_t Transfer::on_read(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  try {
    const std::size_t got = t->body_->read(data, size * n);
    t->last_send_ = Clock::now();
    if (got == 0 && t->phase_ == Phase::Writing) {
      t->phase_ = Phase::Reading;
      t->last_recv_ = Clock::now();
    }
    return got;
  } catch (...) {
    t->callback_error_ = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

int Transfer::on_seek(void* self, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(self);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  try {
    t->body_->rewind();
    t->uploaded_ = 0;
    return CURL_SEEKFUNC_OK;
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal,
                          curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(self);
  if (ulnow > t->uploaded_) {
    t->uploaded_ = ulnow;
    t->last_send_ = Clock::now();
    if (t->phase_ == Phase::Writing && ultotal > 0 && ulnow >= ultotal) {
      t->phase_ = Phase::Reading;
      t->last_recv_ = Clock::now();
    }
  }
  return 0;
}

bool Transfer::request_went_out() const {
  // The bytes of request heads that libcurl has handed to a connection in
  // this transfer; a head that could not be sent at all does not count.
  long sent = 0;
  curl_easy_getinfo(handle_->easy, CURLINFO_REQUEST_SIZE, &sent);
  return sent > 0;
}

curl_socket_t Transfer::on_open_socket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(self);
  if (t->request_went_out()) {
    t->refuse_resend();
    return CURL_SOCKET_BAD;
  }
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) t->handle_->opened(socket);
  return socket;
}

void Transfer::refuse_resend() {
  // libcurl has found the connection closed with no answer byte and would
  // send the request again on a new one. The server may have acted on it
  // already (a POST that creates something), so the broken connection is
  // the outcome: a clean close reads as an empty reply, a reset as the
  // receive failure libcurl recorded.
  if (errbuf_[0] != '\0') {
    callback_error_ = std::make_exception_ptr(ReadError(errbuf_, request_));
  } else {
    // The words libcurl uses for the same close on a fresh connection.
    callback_error_ = std::make_exception_ptr(RemoteProtocolError("Empty reply from server", request_));
  }
}

int Transfer::on_prereq(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  if (t->request_went_out()) {
    t->refuse_resend();
    return CURL_PREREQFUNC_ABORT;
  }
  if (expires_at_once(t->timeout_.write)) {
    // Writing the request (its head included) would start now.
    t->callback_error_ = t->timeout_error(Phase::Writing);
    return CURL_PREREQFUNC_ABORT;
  }
  const auto now = Clock::now();
  const bool sends_body = t->body_ && t->request_->method != "HEAD";
  t->phase_ = sends_body ? Phase::Writing : Phase::Reading;
  t->last_send_ = now;
  t->last_recv_ = now;
  return CURL_PREREQFUNC_OK;
}

CURLcode Transfer::on_ssl_ctx(CURL*, void* ssl_ctx, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const auto& ctx = std::get<std::shared_ptr<const TlsContext>>(t->verify_);
  ctx->apply_to(static_cast<SSL_CTX*>(ssl_ctx));
  return CURLE_OK;
}

}  // namespace http::detail
