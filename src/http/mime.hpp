// Media types by file name, for the file parts of multipart bodies.
//
//   http::guess_type("report.pdf");                   // "application/pdf"
//   http::guess_type("README");                       // nothing
//   http::MimeTable::host().guess("logs.tar.gz");     // {"application/x-tar", "gzip"}
//
// The rules are the usual ones of mime-type guessing: ".tgz", ".taz",
// ".tz", ".tbz2", ".txz" and ".svgz" stand for their two-suffix forms; an
// encoding suffix (".gz", ".Z", ".bz2", ".xz", ".br"; letter case counts)
// is set aside and the suffix before it decides the type; the type suffix
// is looked up in lower case. The table is a built-in list of common types
// with the host's mime.types files (/etc/mime.types first) laid over it
// when they exist; a "data:" URL yields its own media type.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct GuessedType {
  std::optional<std::string> type;
  std::optional<std::string> encoding;
  friend bool operator==(const GuessedType&, const GuessedType&) = default;
};

class MimeTable {
 public:
  // The built-in table, then each existing file of `files` in order.
  static MimeTable load(const std::vector<std::filesystem::path>& files);
  // The process-wide table (built once, from the host's usual files).
  static const MimeTable& host();
  // The files the host table reads when they exist.
  static const std::vector<std::filesystem::path>& known_files();

  GuessedType guess(std::string_view filename) const;
  // Reads "type ext ext ..." lines ("#" starts a comment); later entries win.
  void read(std::string_view text);
  void add_type(std::string type, std::string ext);

 private:
  std::map<std::string, std::string, std::less<>> types_;
};

// The media type of `filename` by the host table, or nothing.
std::optional<std::string> guess_type(std::string_view filename);

}  // namespace http
