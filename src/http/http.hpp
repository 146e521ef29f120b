// The project's HTTP layer: HTTP/1.1 sessions over libcurl, TLS contexts
// from OpenSSL, streamed responses and multipart bodies. It knows nothing
// of the platform it talks to.
//
//   session.hpp   Session, SessionOptions, Limits, Verify
//   request.hpp   RequestOptions (params, headers, json, data, files,
//                 content, timeout, follow_redirects), FilePart, Request
//   response.hpp  Response: status, headers, text, json, lines, chunks
//   timeout.hpp   Timeout: connect, read, write, pool (+ optional total)
//   errors.hpp    TransportError and its kinds; StreamError and its kinds
//   tls.hpp       TlsContext (client certificates, extra CAs, TLS minimum)
//   url.hpp       urlsplit/urlunsplit, origins, base-URL merging, query text
//   headers.hpp   Headers: ordered, case-insensitive
//   mime.hpp      guess_type: media type by file extension
//
// How the REST clients use it:
//   - one Session per client, shared by its sub-clients and used from
//     several threads at once;
//   - request(method, path, {.params, .json, .data, .files, .headers,
//     .timeout}) returns the response with its body read, whatever its
//     status; transport failures throw (is_timeout(), is_connect_failure(),
//     type_name() tell them apart);
//   - a per-request Timeout replaces the session's; base::null means no
//     limit; Timeout::all(0) fails at once with a time-out;
//   - stream(...) returns after the headers; next_line() reads lazily and
//     read() reads the rest whole (for an error body);
//   - response.request()->headers gives the headers that were sent.
#pragma once

#include "http/errors.hpp"
#include "http/headers.hpp"
#include "http/mime.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/session.hpp"
#include "http/timeout.hpp"
#include "http/tls.hpp"
#include "http/url.hpp"
