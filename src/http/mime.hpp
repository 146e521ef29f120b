// Media types by file extension, for file parts of multipart bodies.
//
//   http::guess_type("report.pdf");   // "application/pdf"
//   http::guess_type("README");       // nothing
//
// The host's /etc/mime.types is read once when present; a built-in table
// of common types answers otherwise. Lookups try the extension as written,
// then in lower case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

std::optional<std::string> guess_type(std::string_view filename);

}  // namespace http
