// Request bodies as rewindable byte producers (internal to the session).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/headers.hpp"
#include "http/request.hpp"

namespace http::detail {

class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // Total size, or nothing when it cannot be known (sent chunked).
  virtual std::optional<std::uint64_t> size() = 0;
  // Back to the first byte; called before every send.
  virtual void rewind() = 0;
  // Up to `n` bytes into `out`; 0 at the end.
  virtual std::size_t read(char* out, std::size_t n) = 0;
};

// The body of `options` (json, content, data, files) and the headers it
// needs (Content-Type); null when the request has no body.
std::unique_ptr<RequestBody> make_body(const RequestOptions& options, Headers& headers);

// A fresh multipart boundary: 32 hexadecimal digits.
std::string make_boundary();

}  // namespace http::detail
