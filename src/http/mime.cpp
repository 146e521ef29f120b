#include "http/mime.hpp"

#include <system_error>
#include <utility>

#include "base/ascii.hpp"
#include "base/fs.hpp"
#include "base/pytext.hpp"

namespace http {
namespace {

// Common types, used where the host's files say nothing.
constexpr std::pair<const char*, const char*> kBuiltin[] = {
    {".js", "application/javascript"}, {".mjs", "application/javascript"}, {".json", "application/json"},
    {".webmanifest", "application/manifest+json"}, {".doc", "application/msword"}, {".dot", "application/msword"},
    {".wiz", "application/msword"}, {".nq", "application/n-quads"}, {".nt", "application/n-triples"},
    {".bin", "application/octet-stream"}, {".a", "application/octet-stream"}, {".dll", "application/octet-stream"},
    {".exe", "application/octet-stream"}, {".o", "application/octet-stream"}, {".obj", "application/octet-stream"},
    {".so", "application/octet-stream"}, {".oda", "application/oda"}, {".pdf", "application/pdf"},
    {".p7c", "application/pkcs7-mime"}, {".ps", "application/postscript"}, {".ai", "application/postscript"},
    {".eps", "application/postscript"}, {".trig", "application/trig"}, {".m3u", "application/vnd.apple.mpegurl"},
    {".m3u8", "application/vnd.apple.mpegurl"}, {".xls", "application/vnd.ms-excel"},
    {".xlb", "application/vnd.ms-excel"}, {".ppt", "application/vnd.ms-powerpoint"},
    {".pot", "application/vnd.ms-powerpoint"}, {".ppa", "application/vnd.ms-powerpoint"},
    {".pps", "application/vnd.ms-powerpoint"}, {".pwz", "application/vnd.ms-powerpoint"},
    {".wasm", "application/wasm"}, {".bcpio", "application/x-bcpio"}, {".cpio", "application/x-cpio"},
    {".csh", "application/x-csh"}, {".dvi", "application/x-dvi"}, {".gtar", "application/x-gtar"},
    {".hdf", "application/x-hdf"}, {".h5", "application/x-hdf5"}, {".latex", "application/x-latex"},
    {".mif", "application/x-mif"}, {".cdf", "application/x-netcdf"}, {".nc", "application/x-netcdf"},
    {".p12", "application/x-pkcs12"}, {".pfx", "application/x-pkcs12"}, {".ram", "application/x-pn-realaudio"},
    {".pyc", "application/x-python-code"}, {".pyo", "application/x-python-code"}, {".sh", "application/x-sh"},
    {".shar", "application/x-shar"}, {".swf", "application/x-shockwave-flash"},
    {".sv4cpio", "application/x-sv4cpio"}, {".sv4crc", "application/x-sv4crc"}, {".tar", "application/x-tar"},
    {".tcl", "application/x-tcl"}, {".tex", "application/x-tex"}, {".texi", "application/x-texinfo"},
    {".texinfo", "application/x-texinfo"}, {".roff", "application/x-troff"}, {".t", "application/x-troff"},
    {".tr", "application/x-troff"}, {".man", "application/x-troff-man"}, {".me", "application/x-troff-me"},
    {".ms", "application/x-troff-ms"}, {".ustar", "application/x-ustar"}, {".src", "application/x-wais-source"},
    {".xsl", "application/xml"}, {".rdf", "application/xml"}, {".wsdl", "application/xml"},
    {".xpdl", "application/xml"}, {".zip", "application/zip"}, {".3gp", "audio/3gpp"}, {".3gpp", "audio/3gpp"},
    {".3g2", "audio/3gpp2"}, {".3gpp2", "audio/3gpp2"}, {".aac", "audio/aac"}, {".adts", "audio/aac"},
    {".loas", "audio/aac"}, {".ass", "audio/aac"}, {".au", "audio/basic"}, {".snd", "audio/basic"},
    {".mp3", "audio/mpeg"}, {".mp2", "audio/mpeg"}, {".opus", "audio/opus"}, {".aif", "audio/x-aiff"},
    {".aifc", "audio/x-aiff"}, {".aiff", "audio/x-aiff"}, {".ra", "audio/x-pn-realaudio"}, {".wav", "audio/x-wav"},
    {".avif", "image/avif"}, {".bmp", "image/bmp"}, {".gif", "image/gif"}, {".ief", "image/ief"},
    {".jpg", "image/jpeg"}, {".jpe", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".heic", "image/heic"},
    {".heif", "image/heif"}, {".png", "image/png"}, {".svg", "image/svg+xml"}, {".tiff", "image/tiff"},
    {".tif", "image/tiff"}, {".ico", "image/vnd.microsoft.icon"}, {".ras", "image/x-cmu-raster"},
    {".pnm", "image/x-portable-anymap"}, {".pbm", "image/x-portable-bitmap"}, {".pgm", "image/x-portable-graymap"},
    {".ppm", "image/x-portable-pixmap"}, {".rgb", "image/x-rgb"}, {".xbm", "image/x-xbitmap"},
    {".xpm", "image/x-xpixmap"}, {".xwd", "image/x-xwindowdump"}, {".eml", "message/rfc822"},
    {".mht", "message/rfc822"}, {".mhtml", "message/rfc822"}, {".nws", "message/rfc822"}, {".css", "text/css"},
    {".csv", "text/csv"}, {".html", "text/html"}, {".htm", "text/html"}, {".n3", "text/n3"},
    {".txt", "text/plain"}, {".bat", "text/plain"}, {".c", "text/plain"}, {".h", "text/plain"},
    {".ksh", "text/plain"}, {".pl", "text/plain"}, {".srt", "text/plain"}, {".rtx", "text/richtext"},
    {".tsv", "text/tab-separated-values"}, {".vtt", "text/vtt"}, {".py", "text/x-python"},
    {".etx", "text/x-setext"}, {".sgm", "text/x-sgml"}, {".sgml", "text/x-sgml"}, {".vcf", "text/x-vcard"},
    {".xml", "text/xml"}, {".mp4", "video/mp4"}, {".mpeg", "video/mpeg"}, {".m1v", "video/mpeg"},
    {".mpa", "video/mpeg"}, {".mpe", "video/mpeg"}, {".mpg", "video/mpeg"}, {".mov", "video/quicktime"},
    {".qt", "video/quicktime"}, {".webm", "video/webm"}, {".avi", "video/x-msvideo"},
    {".movie", "video/x-sgi-movie"},
    // Documents that runs commonly carry, for hosts without a mime.types file.
    {".md", "text/markdown"}, {".markdown", "text/markdown"}, {".webp", "image/webp"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

constexpr std::pair<std::string_view, std::string_view> kSuffixes[] = {
    {".svgz", ".svg.gz"}, {".tgz", ".tar.gz"}, {".taz", ".tar.gz"},
    {".tz", ".tar.gz"},   {".tbz2", ".tar.bz2"}, {".txz", ".tar.xz"}};

constexpr std::pair<std::string_view, std::string_view> kEncodings[] = {
    {".gz", "gzip"}, {".Z", "compress"}, {".bz2", "bzip2"}, {".xz", "xz"}, {".br", "br"}};

// (root, extension) of a path: the extension starts at the last "." of the
// final component, unless only dots stand before it there.
std::pair<std::string, std::string> splitext(std::string_view path) {
  const long sep = path.rfind('/') == std::string_view::npos ? -1 : static_cast<long>(path.rfind('/'));
  const long dot = path.rfind('.') == std::string_view::npos ? -1 : static_cast<long>(path.rfind('.'));
  if (dot > sep) {
    for (long i = sep + 1; i < dot; ++i) {
      if (path[static_cast<std::size_t>(i)] != '.') {
        return {std::string(path.substr(0, static_cast<std::size_t>(dot))),
                std::string(path.substr(static_cast<std::size_t>(dot)))};
      }
    }
  }
  return {std::string(path), ""};
}

template <std::size_t N>
std::optional<std::string_view> lookup(const std::pair<std::string_view, std::string_view> (&table)[N],
                                       std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// The media type of a "data:" URL, or nothing when the text is none.
std::optional<GuessedType> data_url_type(std::string_view url) {
  // A scheme is the text before the first ":" when it holds no "/".
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (scheme.find('/') != std::string_view::npos || !base::ascii::iequals(scheme, "data")) return std::nullopt;
  const std::string_view rest = url.substr(colon + 1);
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return GuessedType{};
  const std::size_t semi = rest.substr(0, comma).find(';');
  std::string type(rest.substr(0, semi == std::string_view::npos ? comma : semi));
  if (type.find('=') != std::string::npos || type.find('/') == std::string::npos) type = "text/plain";
  return GuessedType{type, std::nullopt};
}

}  // namespace

const std::vector<std::filesystem::path>& MimeTable::known_files() {
  static const std::vector<std::filesystem::path> files = {
      "/etc/mime.types",          "/etc/httpd/mime.types",
      "/etc/httpd/conf/mime.types", "/etc/apache/mime.types",
      "/etc/apache2/mime.types",  "/usr/local/etc/httpd/conf/mime.types",
      "/usr/local/lib/netscape/mime.types", "/usr/local/etc/mime.types"};
  return files;
}

MimeTable MimeTable::load(const std::vector<std::filesystem::path>& files) {
  MimeTable table;
  for (const auto& [ext, type] : kBuiltin) table.add_type(type, ext);
  for (const auto& file : files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    try {
      table.read(base::fs::read_file(file));
    } catch (const std::exception&) {
      // An unreadable host file leaves the table as it was.
    }
  }
  return table;
}

const MimeTable& MimeTable::host() {
  static const MimeTable table = load(known_files());
  return table;
}

void MimeTable::add_type(std::string type, std::string ext) { types_[std::move(ext)] = std::move(type); }

void MimeTable::read(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::string> words = base::pytext::split(line);
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (words[w][0] == '#') {
        words.resize(w);
        break;
      }
    }
    for (std::size_t w = 1; w < words.size(); ++w) add_type(words[0], "." + words[w]);
  }
}

GuessedType MimeTable::guess(std::string_view filename) const {
  if (auto data = data_url_type(filename)) return *data;
  auto [root, ext] = splitext(filename);
  while (auto full = lookup(kSuffixes, base::pytext::lower(ext))) {
    std::tie(root, ext) = splitext(root + std::string(*full));
  }
  GuessedType out;
  if (auto encoding = lookup(kEncodings, ext)) {
    out.encoding = std::string(*encoding);
    std::tie(root, ext) = splitext(root);
  }
  if (auto it = types_.find(base::pytext::lower(ext)); it != types_.end()) out.type = it->second;
  return out;
}

std::optional<std::string> guess_type(std::string_view filename) { return MimeTable::host().guess(filename).type; }

}  // namespace http
