#include "rovid_uve/client/shared.hpp"

namespace rovid_uve {

BaseClientOptions build_shared_config(const BaseClient& client) {
  BaseClientOptions config;
  config.parent_client = &client;
  config.api_url = client.api_url();
  config.api_key = client.api_key();
  config.timeout = client.timeout();
  return config;
}

}  // namespace rovid_uve
