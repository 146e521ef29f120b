// What one request is made of.
//
// RequestOptions are what a caller passes with one request, all optional:
//   params   query parameters: a JSON object ({"offset": 0, "limit": 50};
//            an array value repeats its name) or a list of [name, value]
//            pairs; appended to the URL's own query in order. Values are
//            written as texts, true/false, "" for null, numbers in decimal.
//   headers  extra headers, set over the session's default headers.
//   json     a JSON body, written with base::dumps (Python's json.dumps
//            form) and sent as "Content-Type: application/json".
//   data     form fields (a JSON object of texts, booleans, numbers); sent
//            url-encoded, or as the text parts of a multipart body when
//            `files` is not empty.
//   files    file parts of a multipart/form-data body (see FilePart).
//   content  raw body bytes (no Content-Type is added).
//   timeout  unset: the session's time-out; null (base::null): no limit;
//            a Timeout: replaces the session's for this request
//            (Timeout::all(x) bounds every phase by x, 0 expiring at once).
//   follow_redirects  overrides the session's setting for this request.
//   interrupt  called whenever the request wakes while it waits (at least
//            once a second, and at `wake_by`); it stops the request by
//            throwing: the connection is dropped and the exception reaches
//            the waiting caller, also later while a streamed body is read.
//   A Ctrl+C caught by a base::KeyboardInterruptScope of the waiting thread
//   stops every wait the same way, with base::KeyboardInterrupt.
//
// A multipart body is rewindable: every send (a retry, or a 307/308
// redirect) seeks each file part's stream back to its start and writes
// the whole body again. Streams that cannot seek are sent from where they
// are. File contents are read while the body is written, never held whole.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/tristate.hpp"
#include "http/headers.hpp"
#include "http/timeout.hpp"

namespace http {

struct FilePart {
  std::string field = "files";     // form field name
  std::string filename;            // sent in Content-Disposition
  std::shared_ptr<std::istream> content;
  std::string content_type = "application/octet-stream";
};

struct RequestOptions {
  base::Json params;  // null: none
  Headers headers;
  std::optional<base::Json> json;
  base::Json data;  // null: none
  std::vector<FilePart> files;
  std::optional<std::string> content;
  base::Tristate<Timeout> timeout;
  std::optional<bool> follow_redirects;
  std::function<void()> interrupt;
  std::optional<std::chrono::steady_clock::time_point> wake_by;
};

// The request as it was sent (after base-URL merging, default headers and
// redirects); responses and transport errors point back to it.
struct Request {
  std::string method;
  std::string url;
  Headers headers;
};

}  // namespace http
