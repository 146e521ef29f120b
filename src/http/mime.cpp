#include "http/mime.hpp"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "http/headers.hpp"

namespace http {
namespace {

using Table = std::unordered_map<std::string, std::string>;

Table load_table() {
  Table table = {
      {".txt", "text/plain"},        {".html", "text/html"},
      {".htm", "text/html"},         {".css", "text/css"},
      {".csv", "text/csv"},          {".md", "text/markdown"},
      {".py", "text/x-python"},      {".js", "text/javascript"},
      {".json", "application/json"}, {".xml", "text/xml"},
      {".yaml", "application/yaml"}, {".yml", "application/yaml"},
      {".pdf", "application/pdf"},   {".zip", "application/zip"},
      {".gz", "application/gzip"},   {".tar", "application/x-tar"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".svg", "image/svg+xml"},     {".webp", "image/webp"},
      {".mp3", "audio/mpeg"},        {".wav", "audio/x-wav"},
      {".mp4", "video/mp4"},         {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  std::ifstream in("/etc/mime.types");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, ext;
    if (!(words >> type)) continue;
    while (words >> ext) {
      if (ext[0] == '#') break;
      table["." + ext] = type;
    }
  }
  return table;
}

const Table& table() {
  static const Table t = load_table();
  return t;
}

}  // namespace

std::optional<std::string> guess_type(std::string_view filename) {
  const auto slash = filename.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string ext(base.substr(dot));
  const auto& t = table();
  if (auto it = t.find(ext); it != t.end()) return it->second;
  if (auto it = t.find(to_lower(ext)); it != t.end()) return it->second;
  return std::nullopt;
}

}  // namespace http
