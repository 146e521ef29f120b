#include "support/loopback_server.hpp"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <variant>

#include "support/test_pki.hpp"

namespace zid_test {
namespace {

bool iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    out.emplace_back(percent_decode(item.substr(0, eq)),
                     eq == std::string_view::npos ? "" : percent_decode(item.substr(eq + 1)));
  }
  return out;
}

// The value of a `key="value"` (or key=value) parameter in a header value.
std::optional<std::string> header_param(std::string_view value, std::string_view key) {
  std::size_t pos = 0;
  while ((pos = value.find(key, pos)) != std::string_view::npos) {
    const bool starts = pos == 0 || value[pos - 1] == ' ' || value[pos - 1] == ';';
    const std::size_t eq = pos + key.size();
    if (!starts || eq >= value.size() || value[eq] != '=') {
      pos = eq;
      continue;
    }
    std::string_view rest = value.substr(eq + 1);
    if (!rest.empty() && rest.front() == '"') {
      const auto close = rest.find('"', 1);
      return std::string(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find(';')));
  }
  return std::nullopt;
}

// 1xx, 204 and 304 answers never carry a body.
bool may_have_body(int status) { return status >= 200 && status != 204 && status != 304; }

}  // namespace

// ---- RecordedRequest ------------------------------------------------------

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return iequal(h.first, name); });
}

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequal(n, name)) return v;
  }
  return "";
}

std::optional<std::string> RecordedRequest::param(std::string_view name) const {
  for (const auto& [n, v] : params) {
    if (n == name) return v;
  }
  return std::nullopt;
}

base::Json RecordedRequest::json() const { return base::loads(body); }

std::vector<RecordedRequest::Part> RecordedRequest::multipart() const {
  std::vector<Part> parts;
  const auto boundary = header_param(header("Content-Type"), "boundary");
  if (!boundary) return parts;
  const std::string delim = "--" + *boundary;
  std::size_t pos = body.find(delim);
  while (pos != std::string::npos) {
    pos += delim.size();
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF after the delimiter
    const auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) break;
    const auto next = body.find("\r\n" + delim, head_end + 4);
    if (next == std::string::npos) break;
    Part part;
    std::string_view head(body.data() + pos, head_end - pos);
    while (!head.empty()) {
      const auto eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view name = line.substr(0, colon);
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (iequal(name, "Content-Disposition")) {
        part.name = header_param(value, "name").value_or("");
        part.filename = header_param(value, "filename");
      } else if (iequal(name, "Content-Type")) {
        part.content_type = std::string(value);
      }
    }
    part.body = body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(part));
    pos = next + 2;
  }
  return parts;
}

// ---- Gate -----------------------------------------------------------------

void Gate::open() {
  {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  cv_.notify_all();
}

bool Gate::is_open() const {
  std::lock_guard lock(mu_);
  return open_;
}

bool Gate::wait(double timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return open_; });
}

// ---- Reply ----------------------------------------------------------------

Reply Reply::json(const base::Json& value, int status) {
  Reply r;
  r.status = status;
  r.body = base::dumps(value);
  return r;
}

Reply Reply::text(std::string body, int status, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

Reply Reply::status_only(int status) {
  Reply r;
  r.status = status;
  r.content_type.clear();
  return r;
}

Reply Reply::redirect(std::string location, int status) {
  Reply r = status_only(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Reply Reply::stall() {
  Reply r;
  r.delay = 60.0;
  return r;
}

Reply Reply::sse(std::vector<std::string> pieces, double pause) {
  std::vector<Chunk> chunks;
  for (auto& p : pieces) chunks.push_back({std::move(p), chunks.empty() ? 0.0 : pause});
  Reply r = streamed(std::move(chunks), "text/event-stream");
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

Reply Reply::streamed(std::vector<Chunk> chunks, std::string content_type) {
  Reply r;
  r.chunked = true;
  r.chunks = std::move(chunks);
  r.content_type = std::move(content_type);
  return r;
}

Reply& Reply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply& Reply::after(double seconds) {
  delay = seconds;
  return *this;
}

// ---- LoopbackServer -------------------------------------------------------

struct LoopbackServer::Route {
  std::string method;
  std::string path;
  bool prefix = false;
  std::vector<Reply> replies;
  std::size_t next = 0;
  Handler handler;

  bool matches(const std::string& m, const std::string& p) const {
    if (m != method) return false;
    return prefix ? p.compare(0, path.size(), path) == 0 : p == path;
  }
};

struct LoopbackServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::vector<Route> routes;
  std::vector<RecordedRequest> journal;
  std::atomic<bool> stopping{false};
  bool tls = false;

  bool sleep(double seconds) const {
    std::unique_lock lock(mu);
    return !cv.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 60.0)),
                        [&] { return stopping.load(); });
  }

  // The route's next reply, or its handler; nothing when no route matches.
  std::optional<std::variant<Reply, Handler>> pick(const std::string& method,
                                                   const std::string& path) {
    std::lock_guard lock(mu);
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if (!it->matches(method, path)) continue;
      if (it->handler) return std::variant<Reply, Handler>(it->handler);
      const std::size_t index = std::min(it->next, it->replies.size() - 1);
      ++it->next;
      return std::variant<Reply, Handler>(it->replies[index]);
    }
    return std::nullopt;
  }

  RecordedRequest record(const httplib::Request& req, std::string body) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    const auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    r.params = parse_query(r.query);
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    r.body = std::move(body);
    r.remote_port = req.remote_port;
    r.tls = tls;
    if (req.ssl) {
      if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
        char buf[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, buf, sizeof buf);
        r.client_cert_subject = buf;
        X509_free(peer);
      }
    }
    return r;
  }

  void journal_add(const RecordedRequest& r) {
    {
      std::lock_guard lock(mu);
      journal.push_back(r);
    }
    cv.notify_all();
  }

  void answer(const Reply& reply, httplib::Response& res) {
    if (reply.delay > 0 && !sleep(reply.delay)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!may_have_body(reply.status)) {
      // HTTP ends these answers with their headers: a body written after
      // them would be read as the start of the next answer on a kept-alive
      // connection. The scripted body is dropped; the type stays.
      if (!reply.content_type.empty()) res.set_header("Content-Type", reply.content_type);
      return;
    }
    if (reply.chunked) {
      auto chunks = std::make_shared<std::vector<Reply::Chunk>>(reply.chunks);
      res.set_chunked_content_provider(
          reply.content_type, [this, chunks](std::size_t, httplib::DataSink& sink) {
            for (const auto& chunk : *chunks) {
              if (chunk.pause_before > 0 && !sleep(chunk.pause_before)) return false;
              if (chunk.gate) {
                // Bounded wait that still notices the server stopping.
                for (int i = 0; i < 300 && !chunk.gate->wait(0.1); ++i) {
                  if (stopping) return false;
                }
                if (!chunk.gate->is_open()) return false;
              }
              if (!sink.write(chunk.data.data(), chunk.data.size())) return false;
            }
            sink.done();
            return true;
          });
    } else if (!reply.body.empty() || !reply.content_type.empty()) {
      res.set_content(reply.body, reply.content_type);
    }
  }

  void handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader) {
    auto picked = pick(req.method, req.path);
    std::string body = req.body;
    if (picked && picked->index() == 0) {
      const double wait = std::get<Reply>(*picked).delay_reading_body;
      if (wait > 0 && !sleep(wait)) return;
    }
    if (reader) {
      // The server library would parse a multipart body into parts; the
      // journal wants the bytes as sent, so it is read as plain bytes.
      auto& headers = const_cast<httplib::Request&>(req).headers;
      auto ct = headers.find("Content-Type");
      std::string original;
      if (ct != headers.end() && ct->second.rfind("multipart/form-data", 0) == 0) {
        original = ct->second;
        ct->second = "application/octet-stream";
      }
      (*reader)([&](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
      });
      if (!original.empty()) ct->second = original;
    }
    const RecordedRequest recorded = record(req, std::move(body));
    journal_add(recorded);
    if (!picked) {
      answer(Reply::json({{"detail", "Not Found"}}, 404), res);
    } else if (picked->index() == 0) {
      answer(std::get<Reply>(*picked), res);
    } else {
      answer(std::get<Handler>(*picked)(recorded), res);
    }
  }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) { start(nullptr); }

LoopbackServer::LoopbackServer(Tls tls) : impl_(std::make_unique<Impl>()) { start(&tls); }

std::unique_ptr<LoopbackServer> LoopbackServer::https(bool require_client_cert) {
  const auto& pki = TestPki::get();
  Tls tls{pki.server_cert, pki.server_key, std::nullopt};
  if (require_client_cert) tls.client_ca = pki.ca_cert;
  return std::make_unique<LoopbackServer>(tls);
}

void LoopbackServer::start(Tls* tls) {
  if (tls) {
    const Tls settings = *tls;
    auto server = std::make_unique<httplib::SSLServer>([settings](SSL_CTX& ctx) {
      if (SSL_CTX_use_certificate_chain_file(&ctx, settings.cert.c_str()) != 1) return false;
      if (SSL_CTX_use_PrivateKey_file(&ctx, settings.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        return false;
      }
      SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
      if (settings.tls12_max) SSL_CTX_set_max_proto_version(&ctx, TLS1_2_VERSION);
      if (settings.client_ca) {
        if (SSL_CTX_load_verify_locations(&ctx, settings.client_ca->c_str(), nullptr) != 1) {
          return false;
        }
        SSL_CTX_set_client_CA_list(&ctx, SSL_load_client_CA_file(settings.client_ca->c_str()));
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
      }
      return true;
    });
    if (!server->is_valid()) throw std::runtime_error("TLS test server could not be set up");
    impl_->server = std::move(server);
    impl_->tls = tls_ = true;
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& svr = *impl_->server;
  svr.set_keep_alive_max_count(10000);
  svr.set_keep_alive_timeout(1);
  svr.set_tcp_nodelay(true);
  Impl* impl = impl_.get();
  auto plain = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res, nullptr);
  };
  auto with_body = [impl](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
    impl->handle(req, res, &reader);
  };
  svr.Get(".*", plain);
  svr.Options(".*", plain);
  svr.Post(".*", with_body);
  svr.Put(".*", with_body);
  svr.Patch(".*", with_body);
  svr.Delete(".*", with_body);
  port_ = svr.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  for (int i = 0; i < 500 && !svr.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  if (!impl_ || impl_->stopping.exchange(true)) return;
  impl_->cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

void LoopbackServer::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), std::vector<Reply>{std::move(reply)});
}

void LoopbackServer::on(std::string method, std::string path, std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("a route needs at least one reply");
  Route route;
  route.replies = std::move(replies);
  add_route(std::move(method), std::move(path), std::move(route));
}

void LoopbackServer::on(std::string method, std::string path, Handler handler) {
  Route route;
  route.handler = std::move(handler);
  add_route(std::move(method), std::move(path), std::move(route));
}

void LoopbackServer::add_route(std::string method, std::string path, Route route) {
  route.method = std::move(method);
  route.prefix = !path.empty() && path.back() == '*';
  if (route.prefix) path.pop_back();
  route.path = std::move(path);
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back(std::move(route));
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->journal;
}

RecordedRequest LoopbackServer::last_request() const {
  std::lock_guard lock(impl_->mu);
  if (impl_->journal.empty()) throw std::logic_error("the server has received no request");
  return impl_->journal.back();
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(impl_->mu);
  return impl_->journal.size();
}

void LoopbackServer::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->journal.clear();
}

bool LoopbackServer::wait_for_requests(std::size_t n, double timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, std::chrono::duration<double>(timeout),
                            [&] { return impl_->journal.size() >= n; });
}

bool LoopbackServer::sleep(double seconds) const { return impl_->sleep(seconds); }

}  // namespace zid_test
