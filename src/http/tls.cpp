#include "http/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace http {
namespace {

// The text of the first (root) OpenSSL error, as "[library] reason", and an
// empty error queue afterwards.
std::string take_openssl_error(const char* fallback) {
  unsigned long code = ERR_peek_error();
  std::string text;
  if (code != 0) {
    const char* lib = ERR_lib_error_string(code);
    const char* reason = ERR_reason_error_string(code);
    text = std::string("[") + (lib ? lib : "SSL") + "] " + (reason ? reason : fallback);
  } else {
    text = std::string("[SSL] ") + fallback;
  }
  ERR_clear_error();
  return text;
}

// Reads a whole file; an unreadable one is an OSError in Python's form.
std::string read_file_or_throw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno ? errno : ENOENT;
    throw base::OSError("[Errno " + std::to_string(err) + "] " + std::strerror(err));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    const int err = errno ? errno : EIO;
    throw base::OSError("[Errno " + std::to_string(err) + "] " + std::strerror(err));
  }
  return buffer.str();
}

struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr memory_bio(const std::string& data) {
  return BioPtr(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

int password_callback(char* buf, int size, int /*rwflag*/, void* userdata) {
  const auto* password = static_cast<const std::string*>(userdata);
  if (password == nullptr) return 0;  // no password: fail rather than prompt
  const int n = static_cast<int>(std::min<std::size_t>(password->size(), size));
  std::memcpy(buf, password->data(), n);
  return n;
}

int openssl_version(TlsVersion v) {
  switch (v) {
    case TlsVersion::TLSv1: return TLS1_VERSION;
    case TlsVersion::TLSv1_1: return TLS1_1_VERSION;
    case TlsVersion::TLSv1_2: return TLS1_2_VERSION;
    case TlsVersion::TLSv1_3: return TLS1_3_VERSION;
  }
  return TLS1_2_VERSION;
}

}  // namespace

struct TlsContext::State {
  X509_STORE* store = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  EVP_PKEY* key = nullptr;

  ~State() {
    if (store) X509_STORE_free(store);
    if (cert) X509_free(cert);
    if (chain) sk_X509_pop_free(chain, X509_free);
    if (key) EVP_PKEY_free(key);
  }
};

TlsContext::TlsContext() : state_(std::make_unique<State>()) {
  state_->store = X509_STORE_new();
  if (state_->store == nullptr || X509_STORE_set_default_paths(state_->store) != 1) {
    throw TlsError(take_openssl_error("cannot load the system's trusted CAs"));
  }
}

TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::create_default_client() {
  return std::shared_ptr<TlsContext>(new TlsContext());
}

void TlsContext::set_minimum_version(TlsVersion version) { min_version_ = version; }

bool TlsContext::has_client_certificate() const noexcept { return state_->cert != nullptr; }

void TlsContext::load_cert_chain(const std::string& cert_path, const std::string& key_path,
                                 const std::optional<base::SecretStr>& password) {
  ERR_clear_error();
  const std::string cert_pem = read_file_or_throw(cert_path);
  auto cert_bio = memory_bio(cert_pem);
  X509* cert = PEM_read_bio_X509_AUX(cert_bio.get(), nullptr, nullptr, nullptr);
  if (cert == nullptr) throw TlsError(take_openssl_error("PEM lib"));
  STACK_OF(X509)* chain = sk_X509_new_null();
  while (X509* extra = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr)) {
    sk_X509_push(chain, extra);
  }
  ERR_clear_error();  // the end of the file ends the chain

  auto fail = [&](const char* fallback) {
    std::string text = take_openssl_error(fallback);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    throw TlsError(text);
  };

  std::string key_pem;
  try {
    key_pem = read_file_or_throw(key_path);
  } catch (...) {
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    throw;
  }
  auto key_bio = memory_bio(key_pem);
  std::string secret = password ? password->get_secret_value() : std::string();
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, password_callback,
                                          password ? &secret : nullptr);
  OPENSSL_cleanse(secret.data(), secret.size());
  OPENSSL_cleanse(key_pem.data(), key_pem.size());
  if (key == nullptr) fail("PEM lib");
  if (X509_check_private_key(cert, key) != 1) {
    EVP_PKEY_free(key);
    fail("key values mismatch");
  }
  if (state_->cert) X509_free(state_->cert);
  if (state_->chain) sk_X509_pop_free(state_->chain, X509_free);
  if (state_->key) EVP_PKEY_free(state_->key);
  state_->cert = cert;
  state_->chain = chain;
  state_->key = key;
}

void TlsContext::load_verify_locations(const std::string& cafile) {
  ERR_clear_error();
  const std::string pem = read_file_or_throw(cafile);
  auto bio = memory_bio(pem);
  int loaded = 0;
  while (X509* ca = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(state_->store, ca);
    X509_free(ca);
    ++loaded;
  }
  if (loaded == 0) throw TlsError(take_openssl_error("no certificate or crl found"));
  ERR_clear_error();
}

void TlsContext::apply_to(SSL_CTX* ctx) const {
  SSL_CTX_set1_cert_store(ctx, state_->store);
  if (min_version_) SSL_CTX_set_min_proto_version(ctx, openssl_version(*min_version_));
  if (state_->cert && state_->key) {
    SSL_CTX_use_certificate(ctx, state_->cert);
    SSL_CTX_use_PrivateKey(ctx, state_->key);
    SSL_CTX_clear_chain_certs(ctx);
    for (int i = 0; i < sk_X509_num(state_->chain); ++i) {
      SSL_CTX_add1_chain_cert(ctx, sk_X509_value(state_->chain, i));
    }
  }
  SSL_CTX_set_verify(ctx, verify_required_ ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
}

}  // namespace http
