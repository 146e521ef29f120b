#include "rovid_uve/client/shared.hpp"

#include <gtest/gtest.h>

#include "rovid_uve/client/mtls_env.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/client.hpp"  // the package header stands on its own

namespace {

using namespace rovid_uve;
using zid_test::RestClient;

using SharedConfig = zid_test::MtlsTest;  // mutual TLS off, whatever ran before

TEST_F(SharedConfig, CarriesTheParentAndItsValuesAsTheyAreNow) {
  RestClient parent({.api_url = "http://127.0.0.1:9/api", .api_key = "k", .timeout = 45.0, .load_env = false});
  const auto first = build_shared_config(parent);
  const auto second = build_shared_config(parent);
  EXPECT_NE(&first, &second);
  for (const auto* config : {&first, &second}) {
    EXPECT_EQ(config->parent_client, &parent);
    EXPECT_EQ(config->api_url, "http://127.0.0.1:9/api");
    EXPECT_EQ(config->api_key, "k");
    EXPECT_EQ(config->timeout, 45.0);
  }
  parent.set_timeout(60.0);
  EXPECT_EQ(first.timeout, 45.0);
  EXPECT_EQ(build_shared_config(parent).timeout, 60.0);

  RestClient child(build_shared_config(parent));
  EXPECT_EQ(child.http_session(), parent.http_session());
  EXPECT_EQ(child.timeout(), 60.0);
  EXPECT_FALSE(child.owns_session());
}

}  // namespace
