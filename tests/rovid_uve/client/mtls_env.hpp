// The mutual-TLS environment of one test.
//
// The policy is read from three environment variables once per process and
// then cached, so a test that sets the variables would otherwise leave its
// policy behind for every later test of the same process. MtlsEnv sets the
// variables for its own life and empties the cache when it starts, whenever
// the variables change, and after it has put the variables back, so that
// test order never matters:
//
//   zid_test::MtlsEnv env("true", profiles_json);   // on, these profiles
//   env.set("off");                                     // change mid-test
//
// MtlsTest is the same as a gtest fixture (member `mtls_`), starting with
// mutual TLS switched off and no profiles.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/env.hpp"
#include "base/json.hpp"
#include "rovid_uve/client/mtls.hpp"
#include "support/test_pki.hpp"

namespace zid_test {

class MtlsEnv {
 public:
  explicit MtlsEnv(std::optional<std::string> enabled = std::nullopt,
                   std::optional<std::string> profiles = std::nullopt,
                   std::optional<std::string> default_profile = std::nullopt) {
    set(std::move(enabled), std::move(profiles), std::move(default_profile));
  }
  ~MtlsEnv() {
    restore();  // the variables as they were before the test
    rovid_uve::reset_mtls_policy_cache();
  }
  MtlsEnv(const MtlsEnv&) = delete;
  MtlsEnv& operator=(const MtlsEnv&) = delete;

  // Sets all three variables (nothing: unset) and empties the cache.
  void set(std::optional<std::string> enabled, std::optional<std::string> profiles = std::nullopt,
           std::optional<std::string> default_profile = std::nullopt) {
    restore();
    vars_.push_back(std::make_unique<base::env::ScopedVar>("ZID_MTLS_ENABLED", std::move(enabled)));
    vars_.push_back(std::make_unique<base::env::ScopedVar>("ZID_MTLS_PROFILES_JSON", std::move(profiles)));
    vars_.push_back(
        std::make_unique<base::env::ScopedVar>("ZID_MTLS_DEFAULT_PROFILE", std::move(default_profile)));
    rovid_uve::reset_mtls_policy_cache();
  }

  // Changes one variable without emptying the cache (to show that a loaded
  // policy stays in force).
  void change(const char* name, std::optional<std::string> value) {
    vars_.push_back(std::make_unique<base::env::ScopedVar>(name, std::move(value)));
  }

 private:
  // Newest first, so that a variable set twice gets its first value back.
  void restore() {
    while (!vars_.empty()) vars_.pop_back();
  }

  std::vector<std::unique_ptr<base::env::ScopedVar>> vars_;
};

// ZID_MTLS_PROFILES_JSON with one profile "local" for https://127.0.0.1
// that uses the test client certificate, key and CA; the overrides replace
// keys of the certificate set and of the profile.
inline std::string mtls_profiles_json(base::Json set_overrides = base::Json::object(),
                                      base::Json profile_overrides = base::Json::object()) {
  const auto& pki = TestPki::get();
  base::Json set = {{"client_cert_path", pki.client_cert},
                    {"client_key_path", pki.client_key},
                    {"ca_bundle_path", pki.ca_cert}};
  if (set_overrides.is_object()) set.update(set_overrides);  // {} is null
  base::Json profile = {{"name", "local"}, {"base_url", "https://127.0.0.1"}, {"certificate_set", set}};
  if (profile_overrides.is_object()) profile.update(profile_overrides);
  return base::dumps(base::Json::array({profile}));
}

class MtlsTest : public ::testing::Test {
 protected:
  MtlsEnv mtls_;
};

}  // namespace zid_test
