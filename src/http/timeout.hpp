// Time-outs of one request, phase by phase.
//
// A session has a default Timeout; a request may replace it (see
// RequestOptions::timeout):
//   - Timeout::all(x) bounds every phase by x seconds. 0 included: a zero
//     (or negative) bound expires at once and never means "no limit". It
//     expires as its phase begins, however quick the peer: a zero connect
//     (or total) bound sends nothing, a zero write bound connects but
//     writes nothing, a zero read bound sends the request and takes no
//     byte of the answer;
//   - a Timeout with some components set bounds only those phases;
//   - a component left empty leaves that phase unbounded.
// Phases:
//   connect  establishing the connection, TLS handshake included;
//   write    sending the request: the longest pause while sending;
//   read     receiving the response: the longest pause between bytes (for a
//            streamed body, while the reader waits for the next line);
//   pool     waiting for a free connection when the pool is exhausted.
// `total`, when set, also bounds the whole request from its start to the
// end of its body (a streamed body excepted); a request that runs past it
// fails with the time-out of the phase it was in.
#pragma once

#include <optional>

namespace http {

struct Timeout {
  std::optional<double> connect;
  std::optional<double> read;
  std::optional<double> write;
  std::optional<double> pool;
  std::optional<double> total;

  static Timeout all(double seconds) { return {seconds, seconds, seconds, seconds, std::nullopt}; }
  static Timeout none() { return {}; }

  bool has_any_component() const noexcept { return connect || read || write || pool; }
  friend bool operator==(const Timeout&, const Timeout&) = default;
};

}  // namespace http
