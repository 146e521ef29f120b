// A client of the loopback test server whose retry waits take no time.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "support/loopback_server.hpp"

namespace zid_test {

class LoopbackClientTest : public ::testing::Test {
 protected:
  zid_test::LoopbackServer server_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  RestClient client_{{.api_url = server_.url(),
                                 .api_key = "k",
                                 .load_env = false,
                                 .timing = fake_timing(clock_)}};
};

}  // namespace zid_test
