// Certificates for TLS tests, made at run time with OpenSSL.
//
// TestPki::get() builds, once per process, in a fresh temporary folder:
//   ca_cert                 a test CA (self-signed)
//   server_cert/server_key  a server certificate for 127.0.0.1 and
//                           localhost, signed by the test CA
//   client_cert/client_key  a client certificate signed by the test CA
//   client_key_encrypted    the same client key, encrypted with
//                           kKeyPassword
//   other_ca_cert           a second CA that nothing here trusts
//   other_client_cert/key   a client certificate signed by that CA
//   mismatched_key          a key that belongs to no certificate above
//   wrong_host_cert/key     signed by the test CA for "wrong.example" only
//   intermediate_ca_cert    an intermediate CA signed by the test CA
//   chained_client_cert/key a client certificate signed by the intermediate
//                           CA; the file holds that certificate alone
//   chained_client_fullchain  the same certificate followed by the
//                           intermediate CA's (what a client must send when
//                           the server trusts only the test CA)
// Every member is a file path. The keys are P-256 EC keys.
#pragma once

#include <string>

namespace zid_test {

struct TestPki {
  static constexpr const char* kKeyPassword = "correct horse";

  static const TestPki& get();

  std::string dir;
  std::string ca_cert;
  std::string server_cert, server_key;
  std::string client_cert, client_key, client_key_encrypted;
  std::string other_ca_cert;
  std::string other_client_cert, other_client_key;
  std::string mismatched_key;
  std::string wrong_host_cert, wrong_host_key;
  std::string intermediate_ca_cert;
  std::string chained_client_cert, chained_client_key, chained_client_fullchain;
};

}  // namespace zid_test
