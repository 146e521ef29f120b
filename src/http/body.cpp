#include "http/body.hpp"

#include <cstring>
#include <random>
#include <variant>
#include <vector>

#include "http/url.hpp"

namespace http::detail {
namespace {

class BytesBody : public RequestBody {
 public:
  explicit BytesBody(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint64_t> size() override { return bytes_.size(); }
  void rewind() override { pos_ = 0; }
  std::size_t read(char* out, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - pos_);
    std::memcpy(out, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Escapes a name or file name for a Content-Disposition parameter.
std::string escape_param(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

class MultipartBody : public RequestBody {
 public:
  MultipartBody(const base::Json& data, const std::vector<FilePart>& files, std::string boundary) {
    const std::string dash = "--" + boundary + "\r\n";
    auto add_text = [&](const std::string& name, const base::Json& value) {
      segments_.push_back(dash + "Content-Disposition: form-data; name=\"" + escape_param(name) +
                          "\"\r\n\r\n" + primitive_text(value) + "\r\n");
    };
    if (data.is_object()) {
      for (const auto& [name, value] : data.items()) {
        if (value.is_array()) {
          for (const auto& v : value) add_text(name, v);
        } else {
          add_text(name, value);
        }
      }
    }
    for (const auto& file : files) {
      segments_.push_back(dash + "Content-Disposition: form-data; name=\"" +
                          escape_param(file.field) + "\"; filename=\"" +
                          escape_param(file.filename) + "\"\r\nContent-Type: " +
                          file.content_type + "\r\n\r\n");
      segments_.push_back(file.content);
      segments_.push_back(std::string("\r\n"));
    }
    segments_.push_back("--" + boundary + "--\r\n");
  }

  std::optional<std::uint64_t> size() override {
    std::uint64_t total = 0;
    for (auto& seg : segments_) {
      if (auto* text = std::get_if<std::string>(&seg)) {
        total += text->size();
        continue;
      }
      auto& stream = *std::get<std::shared_ptr<std::istream>>(seg);
      if (!stream) return std::nullopt;
      const auto here = stream.tellg();
      if (here < 0) return std::nullopt;
      stream.seekg(0, std::ios::end);
      const auto end = stream.tellg();
      stream.seekg(here);
      if (end < 0 || !stream) {
        stream.clear();
        return std::nullopt;
      }
      total += static_cast<std::uint64_t>(end - here);
    }
    return total;
  }

  void rewind() override {
    index_ = 0;
    offset_ = 0;
    for (auto& seg : segments_) {
      if (auto* stream = std::get_if<std::shared_ptr<std::istream>>(&seg)) {
        if (!*stream) continue;
        (*stream)->clear();
        (*stream)->seekg(0, std::ios::beg);
        if (!**stream) (*stream)->clear();  // cannot seek: send from where it is
      }
    }
  }

  std::size_t read(char* out, std::size_t n) override {
    std::size_t written = 0;
    while (written < n && index_ < segments_.size()) {
      auto& seg = segments_[index_];
      if (auto* text = std::get_if<std::string>(&seg)) {
        const std::size_t k = std::min(n - written, text->size() - offset_);
        std::memcpy(out + written, text->data() + offset_, k);
        written += k;
        offset_ += k;
        if (offset_ == text->size()) ++index_, offset_ = 0;
      } else {
        auto& stream = std::get<std::shared_ptr<std::istream>>(seg);
        std::streamsize got = 0;
        if (stream && *stream) {
          stream->read(out + written, static_cast<std::streamsize>(n - written));
          got = stream->gcount();
        }
        written += static_cast<std::size_t>(got);
        if (got == 0) ++index_, offset_ = 0;
      }
    }
    return written;
  }

 private:
  using Segment = std::variant<std::string, std::shared_ptr<std::istream>>;
  std::vector<Segment> segments_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace

std::string make_boundary() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += hex[rng() & 15];
  return out;
}

std::unique_ptr<RequestBody> make_body(const RequestOptions& options, Headers& headers) {
  if (options.content) return std::make_unique<BytesBody>(*options.content);
  if (!options.files.empty()) {
    std::string boundary = make_boundary();
    if (!headers.contains("Content-Type")) {
      headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
    } else if (auto ct = headers.get("Content-Type"); ct->find("boundary=") != std::string::npos) {
      boundary = ct->substr(ct->find("boundary=") + 9);
    }
    return std::make_unique<MultipartBody>(options.data, options.files, boundary);
  }
  if (options.json) {
    if (!headers.contains("Content-Type")) headers.set("Content-Type", "application/json");
    return std::make_unique<BytesBody>(base::dumps(*options.json, {.allow_nan = false}));
  }
  if (!options.data.is_null()) {
    if (!headers.contains("Content-Type")) {
      headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    return std::make_unique<BytesBody>(encode_query(options.data));
  }
  return nullptr;
}

}  // namespace http::detail
