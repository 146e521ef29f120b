#include "support/test_pki.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zid_test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key make_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("EC key generation failed");
  return Key(key);
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("bad certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer_key` (self-signed when the
// issuer is null).
Cert make_cert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
               bool is_ca, const char* san, bool server, long serial) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (is_ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_ext(cert.get(), signer, NID_ext_key_usage, server ? "serverAuth" : "clientAuth");
  }
  add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (san) add_ext(cert.get(), signer, NID_subject_alt_name, san);
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing failed");
  }
  return cert;
}

// Writes one certificate, or a chain (leaf first) when `rest` is given.
void write_cert(const std::string& path, X509* cert, X509* rest = nullptr) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  PEM_write_X509(f, cert);
  if (rest) PEM_write_X509(f, rest);
  std::fclose(f);
}

void write_key(const std::string& path, EVP_PKEY* key, const char* password = nullptr) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (password) {
    PEM_write_PrivateKey(f, key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                         const_cast<char*>(password));
  } else {
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  }
  std::fclose(f);
}

TestPki build() {
  TestPki pki;
  std::string pattern = "/tmp/zid-test-pki-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  pki.dir = buf.data();
  auto path = [&](const char* name) { return pki.dir + "/" + name; };

  auto ca_key = make_key();
  auto ca = make_cert("ZID Test CA", ca_key.get(), nullptr, nullptr, true, nullptr, false, 1);
  auto server_key = make_key();
  auto server = make_cert("127.0.0.1", server_key.get(), ca.get(), ca_key.get(), false,
                          "IP:127.0.0.1,DNS:localhost", true, 2);
  auto client_key = make_key();
  auto client = make_cert("zid-test-client", client_key.get(), ca.get(), ca_key.get(), false,
                          nullptr, false, 3);
  auto other_ca_key = make_key();
  auto other_ca =
      make_cert("Other Test CA", other_ca_key.get(), nullptr, nullptr, true, nullptr, false, 4);
  auto other_client_key = make_key();
  auto other_client = make_cert("other-client", other_client_key.get(), other_ca.get(),
                                other_ca_key.get(), false, nullptr, false, 5);
  auto stray_key = make_key();
  auto wrong_host_key = make_key();
  auto wrong_host = make_cert("wrong.example", wrong_host_key.get(), ca.get(), ca_key.get(),
                              false, "DNS:wrong.example", true, 6);
  auto intermediate_key = make_key();
  auto intermediate = make_cert("ZID Test Intermediate CA", intermediate_key.get(), ca.get(),
                                ca_key.get(), true, nullptr, false, 7);
  auto chained_client_key = make_key();
  auto chained_client = make_cert("zid-test-chained-client", chained_client_key.get(),
                                  intermediate.get(), intermediate_key.get(), false, nullptr, false, 8);

  const struct {
    std::string TestPki::*field;
    const char* file;
    X509* cert;
  } certs[] = {
      {&TestPki::ca_cert, "ca.pem", ca.get()},
      {&TestPki::server_cert, "server.pem", server.get()},
      {&TestPki::client_cert, "client.pem", client.get()},
      {&TestPki::other_ca_cert, "other-ca.pem", other_ca.get()},
      {&TestPki::other_client_cert, "other-client.pem", other_client.get()},
      {&TestPki::wrong_host_cert, "wrong-host.pem", wrong_host.get()},
      {&TestPki::intermediate_ca_cert, "intermediate-ca.pem", intermediate.get()},
      {&TestPki::chained_client_cert, "chained-client.pem", chained_client.get()},
  };
  for (const auto& c : certs) {
    pki.*c.field = path(c.file);
    write_cert(pki.*c.field, c.cert);
  }
  pki.chained_client_fullchain = path("chained-client-fullchain.pem");
  write_cert(pki.chained_client_fullchain, chained_client.get(), intermediate.get());
  const struct {
    std::string TestPki::*field;
    const char* file;
    EVP_PKEY* key;
    const char* password;
  } keys[] = {
      {&TestPki::server_key, "server.key", server_key.get(), nullptr},
      {&TestPki::client_key, "client.key", client_key.get(), nullptr},
      {&TestPki::client_key_encrypted, "client-encrypted.key", client_key.get(), TestPki::kKeyPassword},
      {&TestPki::other_client_key, "other-client.key", other_client_key.get(), nullptr},
      {&TestPki::mismatched_key, "mismatched.key", stray_key.get(), nullptr},
      {&TestPki::wrong_host_key, "wrong-host.key", wrong_host_key.get(), nullptr},
      {&TestPki::chained_client_key, "chained-client.key", chained_client_key.get(), nullptr},
  };
  for (const auto& k : keys) {
    pki.*k.field = path(k.file);
    write_key(pki.*k.field, k.key, k.password);
  }
  return pki;
}

}  // namespace

const TestPki& TestPki::get() {
  static const TestPki pki = [] {
    TestPki made = build();
    // The folder goes when the test program ends.
    static std::string dir = made.dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return made;
  }();
  return pki;
}

}  // namespace zid_test
