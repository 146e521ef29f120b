// URL splitting, joining, base-URL merging and header lookups.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "http/headers.hpp"
#include "http/url.hpp"

namespace {

TEST(Url, SplitsByTheGenericSyntax) {
  auto u = http::urlsplit("  HTTPS://User:pw@Host-A:8443/api/x?q=1#frag");
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.netloc, "User:pw@Host-A:8443");
  EXPECT_EQ(u.hostname(), "host-a");
  EXPECT_EQ(u.port(), 8443);
  EXPECT_EQ(u.path, "/api/x");
  EXPECT_EQ(u.query, "q=1");
  EXPECT_EQ(u.fragment, "frag");
  EXPECT_EQ(http::urlunsplit(u), "https://User:pw@Host-A:8443/api/x?q=1#frag");

  auto v6 = http::urlsplit("https://[::1]:443/");
  EXPECT_EQ(v6.hostname(), "::1");
  EXPECT_EQ(v6.port(), 443);
  EXPECT_THROW(http::urlsplit("https://[::1/"), base::ValueError);

  EXPECT_EQ(http::urlsplit("svc-a/api").scheme, "");
  EXPECT_EQ(http::urlsplit("https://").hostname(), std::nullopt);
  EXPECT_EQ(http::urlsplit("https://h:").port(), std::nullopt);
  EXPECT_EQ(http::urlsplit("https://h:0").port(), 0);
  EXPECT_THROW(http::urlsplit("https://h:abc").port(), base::ValueError);
  EXPECT_THROW(http::urlsplit("https://h:70000").port(), base::ValueError);
  EXPECT_THROW(http::urlsplit("https://h:-1").port(), base::ValueError);
}

TEST(Url, MergesResolvesAndComparesOrigins) {
  const std::pair<const char*, const char*> merges[] = {
      {"https://h/api", "https://h/api/models/"},
      {"https://h/api/", "https://h/api/models/"},
      {"https://h", "https://h/models/"},
      {"https://h/api?x=1", "https://h/api/models/"},
  };
  for (const auto& [base, expected] : merges) {
    EXPECT_EQ(http::merge_url(base, "/models/"), expected) << base;
  }
  EXPECT_EQ(http::merge_url("https://h/api", "http://other/x"), "http://other/x");

  EXPECT_EQ(http::resolve_reference("http://h:1/a/b?q", "/c"), "http://h:1/c");
  EXPECT_EQ(http::resolve_reference("http://h:1/a/b?q", "c?d=1"), "http://h:1/a/c?d=1");
  EXPECT_EQ(http::resolve_reference("https://h/a", "//o:2/x"), "https://o:2/x");
  EXPECT_EQ(http::resolve_reference("https://h/a", "http://o/x"), "http://o/x");

  EXPECT_EQ(http::origin_of("https://H/x"), http::origin_of("https://h:443/y"));
  EXPECT_NE(http::origin_of("https://h/x"), http::origin_of("http://h/x"));
  EXPECT_NE(http::origin_of("http://h:1/x"), http::origin_of("http://h:2/x"));
}

TEST(Url, EncodesQueriesAndUnsafeCharacters) {
  EXPECT_EQ(http::encode_query({{"a", "x y&z"}, {"n", 3}, {"f", 0.5}, {"b", false},
                                {"none", nullptr}, {"many", {1, 2}}}),
            "a=x+y%26z&n=3&f=0.5&b=false&none=&many=1&many=2");
  EXPECT_EQ(http::encode_query(base::Json::array({{"k", "v"}, {"k", "w"}})), "k=v&k=w");
  EXPECT_EQ(http::with_query("https://h/p?x=1", {{"y", 2}}), "https://h/p?x=1&y=2");
  EXPECT_EQ(http::encode_unsafe("https://h/a b/%41?q=\"x\""), "https://h/a%20b/%41?q=%22x%22");
}

TEST(Url, PathSegmentsCannotLeaveTheirPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"3f0c1a52-7d2e-4c53-9b65-0b8f1c2d3e4f", "3f0c1a52-7d2e-4c53-9b65-0b8f1c2d3e4f"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "..."},
      {"../x", "..%2Fx"},
      {"a b%", "a%20b%25"},
      {"\xc3\xa9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& [id, segment] : cases) EXPECT_EQ(http::quote_path_segment(id), segment) << id;
}

TEST(Headers, AreCaseInsensitiveOrderedAndRepeatable) {
  http::Headers h{{"Content-Type", "a"}, {"X-Multi", "1"}, {"x-multi", "2"}};
  EXPECT_EQ(h.get("content-type"), "a");
  EXPECT_EQ(h.get("X-MULTI"), "1, 2");
  EXPECT_EQ(h.get_all("x-multi").size(), 2u);
  h.set("x-multi", "3");
  EXPECT_EQ(h.get("X-Multi"), "3");
  EXPECT_EQ(h.items()[1].first, "X-Multi");
  EXPECT_TRUE(h.remove("CONTENT-TYPE"));
  EXPECT_FALSE(h.contains("content-type"));
  EXPECT_EQ(h.get("missing"), std::nullopt);
}

}  // namespace
