// One request/response exchange on one pooled connection (internal).
//
// The transfer drives libcurl's multi interface itself, so that it can
// stop once the headers are in (streamed responses), read the body only
// as it is asked for, and enforce the time-out of each phase:
//   connecting (until libcurl is about to send), writing (longest pause
//   between uploaded bytes), reading (longest pause between received
//   bytes, counted only while the caller waits), plus an optional total.
// A zero bound expires as its phase begins, whatever the peer does:
// connect 0 sends nothing, write 0 connects but writes nothing, read 0
// writes the request and takes no byte of the answer.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "http/body.hpp"
#include "http/pool.hpp"
#include "http/response.hpp"
#include "http/session.hpp"

namespace http::detail {

using Clock = std::chrono::steady_clock;

class Transfer : public BodyStream {
 public:
  Transfer(std::shared_ptr<Pool> pool, std::shared_ptr<const Request> request,
           std::shared_ptr<RequestBody> body, const Timeout& timeout,
           Clock::time_point request_start, const Verify& verify);
  ~Transfer() override;

  // Sends the request and returns once the status line and headers are in.
  void start();
  Response::Init init() const;
  void end_total_bound() noexcept { timeout_.total.reset(); }
  // Called at every wake while the transfer waits; throwing stops it (see
  // RequestOptions::interrupt). `wake_by` adds one wake at that time.
  void set_interruption(std::function<void()> interrupt, std::optional<Clock::time_point> wake_by) {
    interrupt_ = std::move(interrupt);
    wake_by_ = wake_by;
  }
  int status() const noexcept { return status_; }
  const Headers& headers() const noexcept { return headers_; }

  bool read_more(std::string& out) override;
  void close() noexcept override;

 private:
  enum class Phase { Connecting, Writing, Reading };

  void configure();
  template <class Cond>
  void drive(Cond&& cond);
  void check_deadlines();
  void check_interruptions();
  long wait_ms() const;
  [[noreturn]] void fail(CURLcode code);
  std::exception_ptr timeout_error(Phase phase) const;
  [[noreturn]] void fail_timeout(Phase phase);
  void finish() noexcept;
  void abort() noexcept;
  bool request_went_out() const;
  void refuse_resend();

  static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t on_read(char* data, std::size_t size, std::size_t n, void* self);
  static int on_seek(void* self, curl_off_t offset, int origin);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
  static curl_socket_t on_open_socket(void* self, curlsocktype, curl_sockaddr* address);
  static int on_prereq(void* self, char*, char*, int, int);
  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* self);

  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Handle> handle_;
  std::shared_ptr<const Request> request_;
  std::shared_ptr<RequestBody> body_;
  Timeout timeout_;
  Clock::time_point request_start_;
  Verify verify_;
  std::function<void()> interrupt_;
  std::optional<Clock::time_point> wake_by_;
  curl_slist* header_list_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {};
  bool attached_ = false;

  Phase phase_ = Phase::Connecting;
  Clock::time_point started_;
  Clock::time_point last_send_;
  Clock::time_point last_recv_;
  Clock::time_point headers_at_;
  curl_off_t uploaded_ = 0;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::exception_ptr callback_error_;

  int status_ = 0;
  std::string reason_;
  std::string version_ = "HTTP/1.1";
  Headers headers_;
  bool headers_done_ = false;
  bool got_bytes_ = false;
  std::string buffer_;
};

}  // namespace http::detail
