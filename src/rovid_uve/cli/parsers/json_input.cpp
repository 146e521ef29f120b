#include "rovid_uve/cli/parsers/json_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/cli/command/errors.hpp"

namespace rovid_uve::cli {

namespace {

std::string_view trim(std::string_view text) { return base::ascii::trim_view(text, " \t\n\r\f\v"); }

// The extension of the last path component, from its last "." on; a name
// that only begins with a dot has none.
std::string extension_of(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // A name made of dots only (".", "..") has no extension either.
  if (name.find_first_not_of('.') == std::string_view::npos) return {};
  return base::ascii::lower(name.substr(dot));
}

std::string json_fault_detail(const base::JSONDecodeError& e) {
  return "Error: " + e.msg() + " at line " + std::to_string(e.lineno()) + ", column " + std::to_string(e.colno());
}

// Describes the first byte that is not UTF-8, in the decoder's usual words.
std::string utf8_fault(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    bool valid = true;
    base::utf8::decode(text, pos, &valid);
    if (!valid) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[start]));
      const bool lead = (static_cast<unsigned char>(text[start]) & 0xC0) != 0x80 &&
                        static_cast<unsigned char>(text[start]) >= 0xC2 &&
                        static_cast<unsigned char>(text[start]) <= 0xF4;
      return std::string("'utf-8' codec can't decode byte ") + byte + " in position " + std::to_string(start) +
             (lead ? ": invalid continuation byte" : ": invalid start byte");
    }
    if (pos == start) ++pos;
  }
  return "'utf-8' codec can't decode the file";
}

[[noreturn]] void fail_file(std::string_view prefix, const std::string& path_text, const std::string& resolved,
                            std::string_view detail = {}, std::exception_ptr cause = nullptr) {
  throw CommandError(json_input_detail::format_file_error(prefix, path_text, resolved, detail), std::move(cause));
}

}  // namespace

namespace json_input_detail {

bool looks_like_file_path(std::string_view value) {
  const std::string low = base::ascii::lower(value);
  if (low.ends_with(".json") || low.ends_with(".yaml") || low.ends_with(".yml")) return true;
  if (value.find('/') != std::string_view::npos || value.find('\\') != std::string_view::npos) return true;
  std::size_t dots = 0;
  for (char c : value) dots += c == '.';
  return dots >= 2;
}

std::string format_file_error(std::string_view prefix, std::string_view file_path_str, std::string_view resolved_path,
                              std::string_view detail) {
  std::string out;
  out.append(prefix).append(": ").append(file_path_str);
  out.append("\nResolved path: ").append(resolved_path);
  if (!detail.empty()) out.append("\n").append(detail);
  return out;
}

base::Json parse_json_from_file(const std::string& file_path_str) {
  namespace fs = std::filesystem;
  std::string resolved;
  if (!file_path_str.empty() && file_path_str.front() == '/') {
    resolved = file_path_str;
  } else {
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    resolved = file_path_str.empty() ? cwd : (fs::path(cwd) / file_path_str).string();
  }

  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail_file("File not found or not a file", file_path_str, resolved);
  }
  if (::access(resolved.c_str(), R_OK) != 0) {
    fail_file("File not readable (permission denied)", file_path_str, resolved);
  }

  std::string text;
  {
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fail_file("Error reading file", file_path_str, resolved,
                std::string("Error: [Errno ") + std::to_string(errno) + "] " + std::strerror(errno) + ": '" +
                    resolved + "'");
    }
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        fail_file("Error reading file", file_path_str, resolved,
                  std::string("Error: [Errno ") + std::to_string(err) + "] " + std::strerror(err));
      }
      if (n == 0) break;
      if (text.size() + static_cast<std::size_t>(n) > kMaxJsonInputFileBytes) {
        ::close(fd);
        fail_file("Error reading file", file_path_str, resolved,
                  "Error: the file is larger than " + std::to_string(kMaxJsonInputFileBytes / (1024 * 1024)) + " MiB");
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  if (!base::utf8::is_valid(text)) {
    fail_file("Error reading file", file_path_str, resolved, "Error: " + utf8_fault(text));
  }
  if (trim(text).empty()) fail_file("File is empty", file_path_str, resolved);

  const std::string ext = extension_of(resolved);
  if (ext == ".yaml" || ext == ".yml") {
    try {
      return base::yaml_loads(text, resolved);
    } catch (const base::Exception& e) {
      fail_file("Invalid YAML in file", file_path_str, resolved, std::string("Error: ") + e.what(),
                std::current_exception());
    }
  }
  try {
    return base::loads(text);
  } catch (const base::JSONDecodeError& e) {
    fail_file("Invalid JSON in file", file_path_str, resolved, json_fault_detail(e), std::current_exception());
  }
}

}  // namespace json_input_detail

std::optional<base::Json> parse_json_input(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim(*value);
  base::Json parsed;
  if (!trimmed.empty() && trimmed.front() == '@') {
    parsed = json_input_detail::parse_json_from_file(std::string(trimmed.substr(1)));
  } else {
    try {
      parsed = base::loads(*value);
    } catch (const base::JSONDecodeError& e) {
      std::string message = "Invalid JSON in inline value\n" + json_fault_detail(e);
      if (json_input_detail::looks_like_file_path(trimmed)) {
        message += "\n\n\xF0\x9F\x92\xA1 Did you mean to load this from a file? File-based config values should start "
                   "with @ (e.g., @";
        message.append(trimmed).append(")");
      }
      throw CommandError(std::move(message), std::current_exception());
    }
  }
  if (parsed.is_null()) return std::nullopt;
  return parsed;
}

}  // namespace rovid_uve::cli
