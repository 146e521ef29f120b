// Mutual-TLS policy: records, profile choice, loading from the environment
// and the TLS context, the last one tried against a loopback server that
// demands client certificates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/env.hpp"
#include "base/record.hpp"
#include "http/errors.hpp"
#include "rovid_uve/client/detail/mtls_internal.hpp"  // the policy steps, tested on purpose
#include "rovid_uve/client/mtls.hpp"
#include "rovid_uve/client/mtls_env.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pki.hpp"

namespace {

using rovid_uve::MTLSCertificateSet;
using rovid_uve::MTLSConfigError;
using rovid_uve::MTLSPolicy;
using rovid_uve::MTLSServiceProfile;
using zid_test::TestPki;
namespace internal = rovid_uve::mtls_internal;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The message of the MTLSConfigError that `f` throws ("" when none).
template <class F>
std::string config_error(F&& f) {
  try {
    f();
  } catch (const MTLSConfigError& e) {
    return e.what();
  }
  return "";
}

MTLSCertificateSet pki_set() {
  const auto& pki = TestPki::get();
  return {pki.client_cert, pki.client_key, std::nullopt, pki.ca_cert};
}

MTLSServiceProfile profile(const std::string& name, const std::string& url, bool enabled = true) {
  return MTLSServiceProfile::make(name, url, pki_set(), enabled);
}

// ---- Base URL normalisation and profile choice -----------------------------

TEST(MtlsPolicy, NormalizesBaseUrls) {
  const std::pair<std::string, std::string> cases[] = {
      {"  https://Svc-A/api/  ", "https://Svc-A/api"},
      {"https://svc-a:443///", "https://svc-a:443"},
      {"https://svc-a:", "https://svc-a:"},
      {"https://svc/x?q=1#f", "https://svc/x?q=1#f"},
      {"HTTPS://SVC-A/Api", "HTTPS://SVC-A/Api"},
      {"   ", "!base_url must be a non-empty URL"},
      {"/", "!base_url must be a non-empty URL"},
      {"http://svc-a", "!base_url must use https scheme"},
      {"svc-a/api", "!base_url must use https scheme"},
      {"https://", "!base_url must include scheme and host"},
      {"https://svc-a:70000", "!Invalid base_url port in profile URL: https://svc-a:70000"},
  };
  for (const auto& [given, expected] : cases) {
    if (expected[0] == '!') {
      EXPECT_EQ(config_error([&base_url = given] { MTLSServiceProfile::normalize_base_url(base_url); }),
                expected.substr(1))
          << given;
    } else {
      EXPECT_EQ(MTLSServiceProfile::normalize_base_url(given), expected);
    }
  }
}

MTLSPolicy worked_example_policy() {
  return MTLSPolicy{true, std::nullopt,
                    {profile("P1", "https://host-a/billing"), profile("P2", "https://host-a"),
                     profile("P3", "https://host-b:8443/api", false),
                     profile("P4", "https://host-b:8443/api")}};
}

TEST(MtlsPolicy, ChoosesTheFirstMatchingProfileInListOrder) {
  const auto policy = worked_example_policy();
  const std::pair<const char*, const char*> cases[] = {
      {"https://host-a/billing/invoices", "P1"},
      {"https://HOST-A:443/billing/", "P1"},
      {"https://host-a/billing2", "P2"},
      {"https://host-a", "P2"},
      {"https://host-a/Billing", "P2"},
      {"https://host-a/billing?x=1#frag", "P1"},
      {"https://host-b:8443/api/runs", "P4"},
      {"https://host-b/api", "!No mTLS profile matches URL: https://host-b/api"},
      {"http://host-a/billing", "!No mTLS profile matches URL: http://host-a/billing"},
      {"https://host-c:abc/", "!No mTLS profile matches URL: https://host-c:abc/"},
      {"https://host-a:abc/x", "!Invalid URL port: https://host-a:abc/x"},
      {"https://host-a:0/x", "!No mTLS profile matches URL: https://host-a:0/x"},
  };
  for (const auto& [url, expected] : cases) {
    if (expected[0] == '!') {
      EXPECT_EQ(config_error([&, &target = url] { policy.get_profile_for_url(target); }), expected + 1) << url;
    } else {
      const auto chosen = policy.get_profile_for_url(url);
      ASSERT_TRUE(chosen) << url;
      EXPECT_EQ(chosen->name, expected) << url;
    }
  }
  // A base URL kept as written (upper case, port 0) still matches by the
  // lower-cased scheme and host and by its own port.
  const MTLSPolicy written{true, std::nullopt, {profile("Z", "HTTPS://Host-Z:0/Api")}};
  EXPECT_EQ(written.get_profile_for_url("https://host-z:0/Api/runs")->name, "Z");
  EXPECT_EQ(config_error([&] { written.get_profile_for_url("https://host-z/Api"); }),
            "No mTLS profile matches URL: https://host-z/Api");
  EXPECT_EQ(config_error([&] { written.get_profile_for_url("https://host-z:0/api"); }),
            "No mTLS profile matches URL: https://host-z:0/api");
  // List order decides, not the length of the path.
  auto swapped = policy;
  std::swap(swapped.profiles[0], swapped.profiles[1]);
  EXPECT_EQ(swapped.get_profile_for_url("https://host-a/billing/invoices")->name, "P2");
}

TEST(MtlsPolicy, InvalidPortKeepsTheSplitterErrorAsCause) {
  try {
    worked_example_policy().get_profile_for_url("https://host-a:abc/x/");
    FAIL();
  } catch (const MTLSConfigError& e) {
    EXPECT_STREQ(e.what(), "Invalid URL port: https://host-a:abc/x");
    EXPECT_TRUE(e.cause());
  }
}

TEST(MtlsPolicy, DefaultProfileServesUnmatchedUrls) {
  auto policy = worked_example_policy();
  policy.default_profile = "P4";
  EXPECT_EQ(policy.get_profile_for_url("https://elsewhere/x")->name, "P4");
  policy.default_profile = "P3";  // disabled
  EXPECT_EQ(config_error([&] { policy.get_profile_for_url("https://elsewhere/x"); }),
            "Default mTLS profile not found: P3");
  policy.profiles.push_back(profile("P3", "https://late"));  // an enabled one of that name
  EXPECT_EQ(policy.get_profile_for_url("https://elsewhere/x")->base_url, "https://late");
  policy.default_profile = "";  // empty counts as absent
  EXPECT_EQ(config_error([&] { policy.get_profile_for_url("https://elsewhere/x/"); }),
            "No mTLS profile matches URL: https://elsewhere/x/");
  // A disabled policy chooses nothing at all.
  policy.enabled = false;
  policy.default_profile = "P4";
  EXPECT_EQ(policy.get_profile_for_url("https://host-a/billing"), std::nullopt);
  EXPECT_EQ(config_error([&] { MTLSPolicy{true}.get_profile_for_url("https://a"); }),
            "No mTLS profile matches URL: https://a");
}

// ---- Certificate paths ------------------------------------------------------

TEST(MtlsPolicy, ValidatesCertificatePathsInOrder) {
  const zid_test::TempDir tmp("zid-mtls-paths");
  const auto& dir = tmp.path();
  std::filesystem::create_directories(dir / "folder");
  const std::string file = (dir / "file.pem").string();
  std::ofstream(file) << "x";
  const std::string folder = (dir / "folder").string();
  const std::string missing = (dir / "missing.pem").string();
  struct Case {
    MTLSCertificateSet set;
    std::string message;
  } cases[] = {
      {{file, "", std::nullopt, std::nullopt}, "Missing client key path"},
      {{"", "", std::nullopt, std::nullopt}, "Missing client certificate path"},
      {{missing, missing, std::nullopt, std::nullopt}, "client certificate not found: " + missing},
      {{folder, file, std::nullopt, std::nullopt}, "client certificate path is not a file: " + folder},
      {{file, folder, std::nullopt, std::nullopt}, "client key path is not a file: " + folder},
      {{file, file, std::nullopt, missing}, "CA bundle not found: " + missing},
      {{file, file, std::nullopt, folder}, "CA bundle path is not a file: " + folder},
      {{file, file, base::SecretStr("pw"), ""}, ""},
      {{file, file, std::nullopt, file}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_error([&] { c.set.validate_paths(); }), c.message);
  }
}

// ---- Records ------------------------------------------------------------------

base::Json profile_json() {
  return {{"name", "svc"},
          {"base_url", "https://svc.example/api/"},
          {"certificate_set",
           {{"client_cert_path", "/c.pem"},
            {"client_key_path", "/k.pem"},
            {"client_key_password", "hunter2"},
            {"ca_bundle_path", nullptr}}}};
}

TEST(MtlsRecords, BuildsProfilesFromJson) {
  const auto p = MTLSServiceProfile::from_json(profile_json());
  EXPECT_EQ(p.name, "svc");
  EXPECT_EQ(p.base_url, "https://svc.example/api");
  EXPECT_TRUE(p.enabled);
  EXPECT_TRUE(p.verify_server_cert);
  ASSERT_TRUE(p.certificate_set.client_key_password);
  EXPECT_EQ(p.certificate_set.client_key_password->get_secret_value(), "hunter2");
  EXPECT_EQ(p.certificate_set.client_key_password->str(), "**********");
  EXPECT_FALSE(p.certificate_set.ca_bundle_path);
}

TEST(MtlsRecords, RejectsBadFieldsWithoutRepeatingTheInput) {
  struct Case {
    const char* what;
    std::function<void(base::Json&)> spoil;
    std::string expected_part;
  } cases[] = {
      {"undeclared profile key", [](base::Json& j) { j["extra"] = "hunter2"; },
       "extra\n  Extra inputs are not permitted"},
      {"undeclared certificate key",
       [](base::Json& j) { j["certificate_set"]["pin"] = "/secret/path"; },
       "certificate_set.pin\n  Extra inputs are not permitted"},
      {"missing certificate set", [](base::Json& j) { j.erase("certificate_set"); },
       "certificate_set\n  Field required"},
      {"http base URL", [](base::Json& j) { j["base_url"] = "http://svc.example"; },
       "base_url\n  Value error, base_url must use https scheme"},
      {"password of the wrong type",
       [](base::Json& j) { j["certificate_set"]["client_key_password"] = 12345; },
       "certificate_set.client_key_password\n  Input should be a valid string"},
      {"enabled of the wrong type", [](base::Json& j) { j["enabled"] = "maybe"; },
       "enabled\n  Input should be a valid boolean"},
  };
  for (const auto& c : cases) {
    base::Json j = profile_json();
    c.spoil(j);
    try {
      MTLSServiceProfile::from_json(j);
      ADD_FAILURE() << c.what;
    } catch (const base::RecordValidationError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("validation error for MTLSServiceProfile"), std::string::npos);
      EXPECT_NE(text.find(c.expected_part), std::string::npos) << c.what << "\n" << text;
      for (const char* input : {"hunter2", "/c.pem", "/secret/path", "12345", "maybe"}) {
        EXPECT_EQ(text.find(input), std::string::npos) << c.what << " repeats " << input;
      }
    }
  }
  EXPECT_THROW(MTLSPolicy::from_json({{"enabled", true}, {"profiles", base::Json::array()},
                                      {"other", 1}}),
               base::RecordValidationError);
  base::Json yes = profile_json();
  yes["enabled"] = "no";
  EXPECT_FALSE(MTLSServiceProfile::from_json(yes).enabled);
}

TEST(MtlsRecords, ProfileFromNamedValuesReportsTheUrlRuleAsARecordFailure) {
  EXPECT_THAT([] { MTLSServiceProfile::make("p", " http://svc.example ", pki_set()); },
              ThrowsMessage<base::RecordValidationError>(
                  StrEq("1 validation error for MTLSServiceProfile\nbase_url\n"
                        "  Value error, base_url must use https scheme")));
}

TEST(MtlsRecords, PolicyNamesAProfileThatIsNoObjectByItsPosition) {
  const base::Json policy = {{"profiles", base::Json::array({profile_json(), 7})}};
  EXPECT_THAT([&] { MTLSPolicy::from_json(policy); },
              ThrowsMessage<base::RecordValidationError>(
                  StrEq("1 validation error for MTLSPolicy\nprofiles.1\n"
                        "  Input should be a valid dictionary or instance of MTLSServiceProfile")));
}

// ---- Loading from the environment ------------------------------------------------

// Every test here starts with mutual TLS off and an empty policy cache, and
// leaves both so.
class MtlsEnv : public zid_test::MtlsTest {
 protected:
  void set(std::optional<std::string> enabled, std::optional<std::string> profiles,
           std::optional<std::string> default_profile = std::nullopt) {
    mtls_.set(std::move(enabled), std::move(profiles), std::move(default_profile));
  }
};

TEST_F(MtlsEnv, ParsesTheSwitch) {
  for (const char* on : {"1", "true", "  TRUE ", "Yes", "ON"}) {
    EXPECT_TRUE(internal::parse_mtls_enabled(std::string(on))) << on;
  }
  for (const char* off : {"0", "off", " No ", "", "FALSE"}) {
    EXPECT_FALSE(internal::parse_mtls_enabled(std::string(off))) << off;
  }
  EXPECT_FALSE(internal::parse_mtls_enabled(std::nullopt));
  for (const char* bad : {"2", "enable", "y", " maybe "}) {
    EXPECT_EQ(config_error([&] { internal::parse_mtls_enabled(std::string(bad)); }),
              std::string("Invalid ZID_MTLS_ENABLED value: ") + bad);
  }
}

TEST_F(MtlsEnv, SwitchedOffReturnsTheFallbackWithoutReadingProfiles) {
  for (std::optional<std::string> off : {std::optional<std::string>(), std::optional<std::string>(""),
                                         std::optional<std::string>(" No ")}) {
    set(off, "{not json");
    const auto verify = rovid_uve::resolve_mtls_verify_setting("https://x", std::string("ca.pem"));
    EXPECT_EQ(std::get<std::string>(verify), "ca.pem");
    EXPECT_TRUE(std::get<bool>(rovid_uve::resolve_mtls_verify_setting("https://x")));
  }
}

TEST_F(MtlsEnv, ReportsConfigurationFaults) {
  struct Case {
    std::optional<std::string> profiles;
    std::string expected;  // exact, or a prefix when it ends in "..."
  } cases[] = {
      {std::nullopt, "mTLS enabled but no profiles configured"},
      {"", "mTLS enabled but no profiles configured"},
      {"[]", "mTLS enabled but no profiles configured"},
      {"null", "mTLS enabled but no profiles configured"},
      {"   ", "Invalid ZID_MTLS_PROFILES_JSON: ..."},
      {"{\"local\": {}}", "MTLS profiles must be a list"},
  };
  for (const auto& c : cases) {
    set("true", c.profiles);
    const std::string got = config_error([] { rovid_uve::load_mtls_policy_from_env(); });
    if (c.expected.ends_with("...")) {
      EXPECT_EQ(got.rfind(c.expected.substr(0, c.expected.size() - 3), 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST_F(MtlsEnv, ProfileThatDoesNotBuildIsAValidationFailureOrAConfigError) {
  set("true", zid_test::mtls_profiles_json({}, {{"base_url", "http://127.0.0.1"}}));
  EXPECT_THROW(rovid_uve::load_mtls_policy_from_env(), base::RecordValidationError);
  const std::string safe = config_error([] { rovid_uve::load_mtls_policy_safe(); });
  EXPECT_NE(safe.find("base_url must use https scheme"), std::string::npos) << safe;
  const std::string resolved =
      config_error([] { rovid_uve::resolve_mtls_verify_setting("https://127.0.0.1"); });
  EXPECT_EQ(resolved, safe);
}

TEST_F(MtlsEnv, FirstSuccessfulLoadStaysUntilReset) {
  set("true", "[]");
  EXPECT_THROW(rovid_uve::load_mtls_policy_from_env(), MTLSConfigError);
  mtls_.change("ZID_MTLS_PROFILES_JSON", zid_test::mtls_profiles_json());
  // A failed load left the cache empty: the correction takes effect.
  const auto first = rovid_uve::load_mtls_policy_from_env();
  ASSERT_EQ(first->profiles.size(), 1u);
  mtls_.change("ZID_MTLS_ENABLED", "off");
  EXPECT_EQ(rovid_uve::load_mtls_policy_from_env(), first);
  rovid_uve::reset_mtls_policy_cache();
  EXPECT_FALSE(rovid_uve::load_mtls_policy_from_env()->enabled);
}

TEST_F(MtlsEnv, ChecksTheChosenProfileWhenResolving) {
  set("true", zid_test::mtls_profiles_json());
  EXPECT_EQ(config_error([] { rovid_uve::resolve_mtls_verify_setting("https://other.example"); }),
            "No mTLS profile matches URL: https://other.example");
  EXPECT_EQ(config_error([] { rovid_uve::resolve_mtls_verify_setting(std::nullopt); }),
            "No mTLS profile matches URL: ");
  set("true", zid_test::mtls_profiles_json({}, {{"verify_server_cert", false}}));
  EXPECT_NO_THROW(rovid_uve::load_mtls_policy_from_env());
  EXPECT_EQ(config_error([] { rovid_uve::resolve_mtls_verify_setting("https://127.0.0.1"); }),
            "mTLS profiles must verify server certificates");
  set("true", zid_test::mtls_profiles_json({{"client_key_path", "/nonexistent/k.pem"}}), "local");
  EXPECT_EQ(config_error([] { rovid_uve::resolve_mtls_verify_setting("https://any.example"); }),
            "client key not found: /nonexistent/k.pem");
}

TEST_F(MtlsEnv, PolicyValidationSkipsDisabledProfiles) {
  auto broken = profile("broken", "https://a");
  broken.certificate_set.client_cert_path = "/nonexistent/c.pem";
  broken.enabled = false;
  MTLSPolicy policy{true, std::nullopt, {broken, profile("good", "https://b")}};
  EXPECT_NO_THROW(rovid_uve::validate_mtls_policy(policy));
  policy.profiles[0].enabled = true;
  EXPECT_EQ(config_error([&] { rovid_uve::validate_mtls_policy(policy); }),
            "client certificate not found: /nonexistent/c.pem");
  EXPECT_NO_THROW(rovid_uve::validate_mtls_policy(policy, &policy.profiles[1]));
  policy.enabled = false;
  EXPECT_NO_THROW(rovid_uve::validate_mtls_policy(policy));
  EXPECT_EQ(config_error([] { rovid_uve::validate_mtls_policy(MTLSPolicy{true}); }),
            "mTLS enabled but no profiles configured");
}

// ---- The TLS context --------------------------------------------------------------

TEST_F(MtlsEnv, ContextLoadFailuresNameProfileAndPathsButNotThePassword) {
  const auto& pki = TestPki::get();
  struct Case {
    MTLSCertificateSet set;
    std::string prefix;
  } cases[] = {
      {{pki.client_cert, pki.mismatched_key, std::nullopt, std::nullopt},
       "Failed loading client certificate material for profile 'p' (cert=" + pki.client_cert +
           ", key=" + pki.mismatched_key + "): "},
      {{pki.client_cert, pki.client_key_encrypted, base::SecretStr("hunter2-wrong"), std::nullopt},
       "Failed loading client certificate material for profile 'p' (cert=" + pki.client_cert +
           ", key=" + pki.client_key_encrypted + "): "},
      {{pki.dir + "/absent.pem", pki.client_key, std::nullopt, std::nullopt},
       "Failed loading client certificate material for profile 'p' (cert=" + pki.dir +
           "/absent.pem, key=" + pki.client_key + "): [Errno 2] "},
      {{pki.client_cert, pki.client_key, std::nullopt, pki.client_key},
       "Failed loading CA bundle for profile 'p' (ca=" + pki.client_key + "): "},
  };
  for (const auto& c : cases) {
    try {
      internal::build_ssl_context(MTLSServiceProfile::make("p", "https://x", c.set));
      ADD_FAILURE() << c.prefix;
    } catch (const MTLSConfigError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
      EXPECT_GT(text.size(), c.prefix.size()) << text;
      EXPECT_EQ(text.find("hunter2"), std::string::npos);
      EXPECT_TRUE(e.cause());
    }
  }
}

TEST_F(MtlsEnv, ResolvedContextCompletesAMutualTlsHandshake) {
  auto server = zid_test::LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/api/health-check", zid_test::Reply::json("ok"));
  set("yes", zid_test::mtls_profiles_json({{"client_key_path", TestPki::get().client_key_encrypted},
                            {"client_key_password", TestPki::kKeyPassword}},
                           {{"base_url", server->url("/api/")}}));
  const auto first = rovid_uve::resolve_mtls_verify_setting(server->url("/api"));
  const auto second = rovid_uve::resolve_mtls_verify_setting(server->url("/api"));
  const auto& ctx = std::get<std::shared_ptr<const http::TlsContext>>(first);
  EXPECT_NE(ctx, std::get<std::shared_ptr<const http::TlsContext>>(second));
  EXPECT_EQ(ctx->minimum_version(), http::TlsVersion::TLSv1_2);
  EXPECT_TRUE(ctx->check_hostname());
  EXPECT_TRUE(ctx->verify_required());
  EXPECT_TRUE(ctx->has_client_certificate());

  http::Session session({.base_url = server->url("/api"), .verify = first});
  EXPECT_EQ(session.get("/health-check").json(), "ok");
  EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-client");

  // Without the extra CA bundle only the system's CAs are trusted, and the
  // test CA is not one of them.
  set("yes", zid_test::mtls_profiles_json({{"ca_bundle_path", ""}}, {{"base_url", server->url()}}));
  http::Session untrusted(
      {.base_url = server->url(), .verify = rovid_uve::resolve_mtls_verify_setting(server->url())});
  EXPECT_THROW(untrusted.get("/api/health-check"), http::ConnectError);
}

}  // namespace
