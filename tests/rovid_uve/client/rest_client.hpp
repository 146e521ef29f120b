// A REST client as the SDK's own clients are: a BaseClient subclass that
// reaches the protected request calls and session steps. Tests call them on
// it the way a derived client does.
#pragma once

#include "rovid_uve/client/base.hpp"

namespace zid_test {

class RestClient : public rovid_uve::BaseClient {
 public:
  using BaseClient::BaseClient;

  using BaseClient::ensure_session_alive;
  using BaseClient::extract_request_id;
  using BaseClient::last_response;
  using BaseClient::lm_cache_ttl;
  using BaseClient::owns_session;
  using BaseClient::post_then_fetch;
  using BaseClient::raise_for_error_status;
  using BaseClient::request;
  using BaseClient::request_with_envelope;
  using BaseClient::session_options;
  using BaseClient::set_lm_cache_ttl;
};

}  // namespace zid_test
