#include "rovid_uve/client/dotenv.hpp"

#include <optional>

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/fs.hpp"

namespace rovid_uve::dotenv {

namespace {

// Blanks, tabs and a carriage return left by CRLF line ends.
std::string_view trim(std::string_view text) { return base::ascii::trim_view(text, " \t\r"); }

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string unescape_double(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char next = body[++i];
    switch (next) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += next; break;
    }
  }
  return out;
}

// The value of one assignment; none when a quote is left open.
std::optional<std::string> parse_value(std::string_view raw) {
  raw = trim(raw);
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
    const char quote = raw.front();
    for (std::size_t i = 1; i < raw.size(); ++i) {
      if (quote == '"' && raw[i] == '\\') {
        ++i;
        continue;
      }
      if (raw[i] == quote) {
        const auto body = raw.substr(1, i - 1);
        return quote == '"' ? unescape_double(body) : std::string(body);
      }
    }
    return std::nullopt;
  }
  if (const auto hash = raw.find(" #"); hash != std::string_view::npos) raw = raw.substr(0, hash);
  if (const auto hash = raw.find("\t#"); hash != std::string_view::npos) raw = raw.substr(0, hash);
  return std::string(trim(raw));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const auto name = trim(line.substr(0, eq));
    if (!valid_name(name)) continue;
    auto value = parse_value(line.substr(eq + 1));
    if (!value) continue;
    out.emplace_back(std::string(name), std::move(*value));
  }
  return out;
}

bool load(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::string text;
  try {
    text = base::fs::read_file(file);
  } catch (...) {
    return false;
  }
  for (const auto& [name, value] : parse(text)) {
    if (!base::env::is_set(name.c_str())) base::env::set(name.c_str(), value);
  }
  return true;
}

std::filesystem::path package_env_file() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".env";
  return program.parent_path() / ".env";
}

}  // namespace rovid_uve::dotenv
