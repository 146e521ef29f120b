// TLS: server verification settings, client certificates (mutual TLS) and
// the handshake failures, all of which are connect failures.
#include <algorithm>

#include <gtest/gtest.h>

#include "http/errors.hpp"
#include "http/session.hpp"
#include "http/tls.hpp"
#include "support/loopback_server.hpp"
#include "support/test_pki.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;
using zid_test::TestPki;

std::shared_ptr<http::TlsContext> client_context(const std::string& cert, const std::string& key,
                                                 std::optional<base::SecretStr> password = {}) {
  auto ctx = http::TlsContext::create_default_client();
  ctx->set_minimum_version(http::TlsVersion::TLSv1_2);
  if (!cert.empty()) ctx->load_cert_chain(cert, key, password);
  ctx->load_verify_locations(TestPki::get().ca_cert);
  return ctx;
}

int get_status(const std::string& url, http::Verify verify) {
  http::Session s({.timeout = http::Timeout::all(5), .verify = std::move(verify)});
  return s.get(url).status_code();
}

TEST(Tls, VerificationSettings) {
  auto server = LoopbackServer::https();
  server->on("GET", "/", Reply::json("secure"));
  const auto& pki = TestPki::get();
  EXPECT_EQ(get_status(server->url("/"), pki.ca_cert), 200);
  EXPECT_EQ(get_status(server->url("/"), false), 200);
  EXPECT_EQ(get_status(server->url("/"), client_context("", "")), 200);
  // The test CA is not among the system's trusted CAs.
  EXPECT_THROW(get_status(server->url("/"), true), http::ConnectError);
  EXPECT_THROW(get_status(server->url("/"), pki.other_ca_cert), http::ConnectError);
}

TEST(Tls, MutualTlsPresentsTheClientCertificate) {
  auto server = LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/me", Reply::json("ok"));
  const auto& pki = TestPki::get();
  EXPECT_EQ(get_status(server->url("/me"), client_context(pki.client_cert, pki.client_key)), 200);
  EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-client");
  EXPECT_EQ(get_status(server->url("/me"),
                       client_context(pki.client_cert, pki.client_key_encrypted,
                                      base::SecretStr(TestPki::kKeyPassword))),
            200);
}

// A client certificate issued by an intermediate CA, to a server that
// trusts only the root: the client sends the intermediate along with its
// own certificate, taken from its certificate file or, when the file holds
// the certificate alone, from the CAs it trusts. Without it the server
// cannot build the chain and refuses the handshake.
TEST(Tls, MutualTlsSendsTheIntermediateCertificates) {
  const auto& pki = TestPki::get();
  auto tls13 = LoopbackServer::https(/*require_client_cert=*/true);
  auto tls12 = std::make_unique<LoopbackServer>(
      LoopbackServer::Tls{pki.server_cert, pki.server_key, pki.ca_cert, /*tls12_max=*/true});
  for (LoopbackServer* server : {tls13.get(), tls12.get()}) {
    SCOPED_TRACE(server == tls13.get() ? "TLS 1.3" : "TLS 1.2");
    server->on("GET", "/me", Reply::json("ok"));
    EXPECT_EQ(get_status(server->url("/me"),
                         client_context(pki.chained_client_fullchain, pki.chained_client_key)),
              200);
    EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-chained-client");
    auto knows_intermediate = client_context(pki.chained_client_cert, pki.chained_client_key);
    knows_intermediate->load_verify_locations(pki.intermediate_ca_cert);
    EXPECT_EQ(get_status(server->url("/me"), knows_intermediate), 200);
    EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-chained-client");
    EXPECT_THROW(get_status(server->url("/me"),
                            client_context(pki.chained_client_cert, pki.chained_client_key)),
                 http::ConnectError);
  }
}

TEST(Tls, HandshakeFailuresAreConnectFailures) {
  auto server = LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/me", Reply::json("ok"));
  auto tls12 = std::make_unique<LoopbackServer>(LoopbackServer::Tls{
      TestPki::get().server_cert, TestPki::get().server_key, TestPki::get().ca_cert, true});
  tls12->on("GET", "/me", Reply::json("ok"));
  const auto& pki = TestPki::get();
  auto tls13_only = client_context(pki.client_cert, pki.client_key);
  tls13_only->set_minimum_version(http::TlsVersion::TLSv1_3);
  struct Case {
    const char* what;
    std::string url;
    http::Verify verify;
  } cases[] = {
      {"no client certificate", server->url("/me"), client_context("", "")},
      {"no client certificate, TLS 1.2", tls12->url("/me"), client_context("", "")},
      {"client certificate of an untrusted CA", server->url("/me"),
       client_context(pki.other_client_cert, pki.other_client_key)},
      {"server below the client's minimum version", tls12->url("/me"), tls13_only},
  };
  for (auto& c : cases) {
    try {
      get_status(c.url, c.verify);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const http::ConnectError& e) {
      EXPECT_TRUE(e.is_connect_failure()) << c.what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": " << base::describe(e);
    }
  }
  EXPECT_EQ(server->request_count(), 0u);
  EXPECT_EQ(tls12->request_count(), 0u);
}

TEST(Tls, HostNameIsChecked) {
  const auto& pki = TestPki::get();
  LoopbackServer server(LoopbackServer::Tls{pki.wrong_host_cert, pki.wrong_host_key});
  server.on("GET", "/", Reply::json("ok"));
  auto checking = client_context("", "");
  EXPECT_THROW(get_status(server.url("/"), checking), http::ConnectError);
  auto lax = client_context("", "");
  lax->set_check_hostname(false);
  EXPECT_EQ(get_status(server.url("/"), lax), 200);
}

TEST(Tls, LoadFailuresNameTheFaultButNeverThePassword) {
  const auto& pki = TestPki::get();
  auto ctx = http::TlsContext::create_default_client();
  struct Case {
    const char* what;
    std::string cert, key;
    std::optional<base::SecretStr> password;
    std::vector<std::string> expected_parts;  // the text names one of them
  } cases[] = {
      {"missing file", pki.dir + "/absent.pem", pki.client_key, std::nullopt,
       {"[Errno 2] No such file or directory"}},
      {"key of another certificate", pki.client_cert, pki.mismatched_key, std::nullopt,
       {"key values mismatch"}},
      // The key file is encrypted with a fresh salt in every test run, and now
      // and then a wrong password decrypts to valid padding: the key's decoder
      // then reports "unsupported" instead.
      {"wrong password", pki.client_cert, pki.client_key_encrypted,
       base::SecretStr("hunter2-wrong"), {"bad decrypt", "unsupported"}},
      {"encrypted key without password", pki.client_cert, pki.client_key_encrypted, std::nullopt,
       {"["}},
      {"certificate that is not PEM", pki.client_key, pki.client_key, std::nullopt, {"["}},
  };
  for (const auto& c : cases) {
    try {
      ctx->load_cert_chain(c.cert, c.key, c.password);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const base::OSError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(std::any_of(c.expected_parts.begin(), c.expected_parts.end(),
                              [&](const std::string& part) { return text.find(part) != std::string::npos; }))
          << c.what << ": " << text;
      EXPECT_EQ(text.find("hunter2"), std::string::npos) << c.what;
      EXPECT_EQ(text.find(pki.dir), std::string::npos) << c.what;
    }
  }
  EXPECT_FALSE(ctx->has_client_certificate());
  EXPECT_THROW(ctx->load_verify_locations(pki.client_key), http::TlsError);
}

}  // namespace
