// TLS client contexts built with OpenSSL and handed to the HTTP session.
//
// A TlsContext is the "verify" setting of a session that presents a client
// certificate (mutual TLS) or trusts extra CAs. It starts as the default
// client context: system trusted CAs loaded, server certificate required
// and verified, host-name checking on.
//
//   auto ctx = http::TlsContext::create_default_client();
//   ctx->set_minimum_version(http::TlsVersion::TLSv1_2);
//   ctx->load_cert_chain("client.pem", "client.key", base::SecretStr("pw"));
//   ctx->load_verify_locations("extra-ca.pem");   // added to system CAs
//   http::Session s({.base_url = "https://svc", .verify = ctx});
//
// Loading failures throw:
//   base::OSError    "[Errno 2] No such file or directory" for a file that
//                    cannot be read (the path is not part of the text);
//   http::TlsError   the OpenSSL reason, e.g. "[x509 certificate routines]
//                    key values mismatch" or "[Provider routines] bad decrypt"
//                    for a wrong key password. A password never appears in
//                    any message.
// The context is immutable once handed to a session; sessions share it
// across threads (OpenSSL objects are reference-counted and only read).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/errors.hpp"
#include "base/secret.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace http {

// An error of the TLS facility (OpenSSL).
class TlsError : public base::OSError {
 public:
  using base::OSError::OSError;
  std::string_view type_name() const noexcept override { return "SSLError"; }
};

enum class TlsVersion { TLSv1, TLSv1_1, TLSv1_2, TLSv1_3 };

class TlsContext {
 public:
  static std::shared_ptr<TlsContext> create_default_client();
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  void set_minimum_version(TlsVersion version);
  std::optional<TlsVersion> minimum_version() const noexcept { return min_version_; }

  // Client certificate (and chain) plus its private key; the key must match.
  void load_cert_chain(const std::string& cert_path, const std::string& key_path,
                       const std::optional<base::SecretStr>& password = std::nullopt);
  bool has_client_certificate() const noexcept;

  // Adds the CA certificates of a PEM file to the trusted CAs.
  void load_verify_locations(const std::string& cafile);

  void set_check_hostname(bool on) noexcept { check_hostname_ = on; }
  bool check_hostname() const noexcept { return check_hostname_; }
  void set_verify_required(bool on) noexcept { verify_required_ = on; }
  bool verify_required() const noexcept { return verify_required_; }

  // Applies this context to a connection's OpenSSL context (used by the
  // session when it opens a connection).
  void apply_to(SSL_CTX* ctx) const;

 private:
  TlsContext();
  struct State;
  std::unique_ptr<State> state_;
  std::optional<TlsVersion> min_version_;
  bool check_hostname_ = true;
  bool verify_required_ = true;
};

}  // namespace http
