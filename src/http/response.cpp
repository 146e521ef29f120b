#include "http/response.hpp"

#include <unicode/ucnv.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "http/errors.hpp"

namespace http {

struct Response::State {
  Init init;
  std::string body;
  std::unique_ptr<detail::BodyStream> stream;
  bool is_stream = false;
  bool read = false;
  bool closed = false;
  // Line reading: bytes pulled but not handed out yet start at `head`;
  // no line end lies in [head, scanned). Handed-out bytes are dropped only
  // once they make up half of `pending`, and nothing is scanned twice, so
  // the lines of a body cost time in proportion to its size.
  std::string pending;
  std::size_t head = 0;
  std::size_t scanned = 0;
  bool source_done = false;
  bool iteration_started = false;
  std::size_t max_line_bytes = Response::kMaxLineBytes;

  ~State() {
    if (stream) stream->close();
  }

  // Pulls more bytes into `pending`; false at the end of the body.
  bool pull() {
    if (source_done) return false;
    if (!is_stream || read) {
      // A body already in memory is handed out once, whole.
      pending += body;
      source_done = true;
      return true;
    }
    if (closed) throw StreamClosed();
    if (!stream->read_more(pending)) {
      source_done = true;
      stream->close();
      return false;
    }
    return true;
  }
};

Response::Response() : state_(std::make_shared<State>()) { state_->read = true; }

Response::Response(int status_code, Headers headers, std::string body,
                   std::shared_ptr<const Request> request)
    : Response(Init{.status_code = status_code,
                    .headers = std::move(headers),
                    .url = request ? request->url : std::string(),
                    .request = request},
               std::move(body)) {}

Response::Response(Init init, std::string body) : state_(std::make_shared<State>()) {
  state_->init = std::move(init);
  state_->body = std::move(body);
  state_->read = true;
}

Response::Response(Init init, std::unique_ptr<detail::BodyStream> stream)
    : state_(std::make_shared<State>()) {
  state_->init = std::move(init);
  state_->stream = std::move(stream);
  state_->is_stream = true;
}

int Response::status_code() const noexcept { return state_->init.status_code; }
const std::string& Response::reason_phrase() const noexcept { return state_->init.reason_phrase; }
const std::string& Response::http_version() const noexcept { return state_->init.http_version; }
const Headers& Response::headers() const noexcept { return state_->init.headers; }
const std::string& Response::url() const noexcept { return state_->init.url; }
const std::shared_ptr<const Request>& Response::request() const noexcept {
  return state_->init.request;
}
double Response::elapsed() const noexcept { return state_->init.elapsed; }
bool Response::is_stream() const noexcept { return state_->is_stream; }
bool Response::is_read() const noexcept { return state_->read; }
bool Response::is_closed() const noexcept { return state_->closed; }

const std::string& Response::read() {
  auto& s = *state_;
  if (s.read) return s.body;
  if (s.iteration_started) throw StreamConsumed();
  if (s.closed) throw StreamClosed();
  try {
    while (s.stream->read_more(s.body)) {
    }
  } catch (...) {
    s.stream->close();
    s.closed = true;
    throw;
  }
  s.stream->close();
  s.read = true;
  s.closed = true;
  return s.body;
}

const std::string& Response::content() const {
  if (!state_->read) throw ResponseNotRead();
  return state_->body;
}

std::optional<std::string> Response::charset() const {
  auto ct = headers().get("content-type");
  if (!ct) return std::nullopt;
  std::string_view rest = *ct;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    std::string_view param = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!base::ascii::iequals(base::ascii::trim_view(param.substr(0, eq), " \t"), "charset")) continue;
    auto value = base::ascii::trim_view(param.substr(eq + 1), " \t");
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return std::nullopt;
    return base::ascii::lower(value);
  }
  return std::nullopt;
}

std::string Response::text() const { return decode_text(content(), charset().value_or("utf-8")); }

base::Json Response::json() const { return base::loads(text()); }

std::optional<std::string> Response::next_line() {
  auto& s = *state_;
  s.iteration_started = true;
  if (s.closed && !s.read) throw StreamClosed();
  for (;;) {
    const auto pos = s.pending.find_first_of("\r\n", s.scanned);
    if (pos != std::string::npos) {
      // A lone "\r" at the end may be the first half of "\r\n".
      if (s.pending[pos] == '\r' && pos + 1 == s.pending.size() && !s.source_done) {
        s.scanned = pos;
        s.pull();
        continue;
      }
      std::string line = s.pending.substr(s.head, pos - s.head);
      std::size_t skip = 1;
      if (s.pending[pos] == '\r' && pos + 1 < s.pending.size() && s.pending[pos + 1] == '\n') {
        skip = 2;
      }
      s.head = s.scanned = pos + skip;
      if (s.head == s.pending.size()) {
        s.pending.clear();
        s.head = s.scanned = 0;
      } else if (s.head >= s.pending.size() / 2) {
        s.pending.erase(0, s.head);
        s.head = s.scanned = 0;
      }
      return line;
    }
    s.scanned = s.pending.size();
    if (s.pending.size() - s.head > s.max_line_bytes) {
      close();
      throw RemoteProtocolError("A line of the response body is longer than " + std::to_string(s.max_line_bytes) +
                                    " bytes",
                                s.init.request);
    }
    if (!s.pull()) {
      if (s.head == s.pending.size()) return std::nullopt;
      std::string line = s.pending.substr(s.head);
      s.pending.clear();
      s.head = s.scanned = 0;
      return line;
    }
  }
}

void Response::set_max_line_bytes(std::size_t bytes) noexcept { state_->max_line_bytes = bytes; }

std::optional<std::string> Response::next_chunk() {
  auto& s = *state_;
  s.iteration_started = true;
  if (s.closed && !s.read) throw StreamClosed();
  while (s.head == s.pending.size()) {
    if (!s.pull()) return std::nullopt;
  }
  std::string chunk = s.pending.substr(s.head);
  s.pending.clear();
  s.head = s.scanned = 0;
  return chunk;
}

void Response::close() noexcept {
  auto& s = *state_;
  if (s.stream && !s.closed) s.stream->close();
  s.closed = true;
}

std::string decode_text(std::string_view bytes, std::string_view charset) {
  const std::string name = base::ascii::lower(charset);
  std::string out;
  if (name.empty() || name == "utf-8" || name == "utf8") {
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
      base::utf8::append(out, base::utf8::decode(bytes, pos));
    }
    return out;
  }
  if (name == "latin-1" || name == "latin1" || name == "iso-8859-1") {
    for (unsigned char c : bytes) base::utf8::append(out, c);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || conv == nullptr) return decode_text(bytes, "utf-8");
  std::u16string wide(bytes.size() * 2 + 16, u'\0');
  const int32_t n = ucnv_toUChars(conv, wide.data(), static_cast<int32_t>(wide.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(conv);
  if (U_FAILURE(status)) return decode_text(bytes, "utf-8");
  wide.resize(n);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    base::utf8::append(out, cp);
  }
  return out;
}

}  // namespace http
