#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/loopback_client.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace rovid_uve;
using zid_test::RestClient;
using base::Json;
using zid_test::LoopbackServer;
using zid_test::RecordedRequest;
using zid_test::Reply;

// A platform holding `total` models, answering pages by offset and limit.
Reply page_of(const RecordedRequest& request, std::size_t total, bool envelope) {
  const std::size_t offset = std::stoul(request.param("offset").value_or("0"));
  const std::size_t limit = std::stoul(request.param("limit").value_or("0"));
  Json page = Json::array();
  for (std::size_t i = offset; i < std::min(total, offset + limit); ++i) page.push_back({{"id", i}});
  return Reply::json(envelope ? Json{{"success", true}, {"data", page}} : page);
}

class LanguageModelsTest : public zid_test::LoopbackClientTest {
 protected:
  void serve(std::size_t total, bool envelope = true) {
    server_.on("GET", "/language-models/",
               [total, envelope](const RecordedRequest& r) { return page_of(r, total, envelope); });
  }
  std::vector<std::string> offsets() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.param("offset").value_or("?"));
    return out;
  }
};

TEST_F(LanguageModelsTest, Paging) {
  struct Row {
    std::size_t total;
    bool envelope;
    std::vector<std::string> offsets;
  };
  const Row rows[] = {
      {1000, true, {"0", "1000"}},
      {999, false, {"0"}},
      {2500, true, {"0", "1000", "2000"}},
      {0, true, {"0"}},
  };
  for (const auto& row : rows) {
    server_.clear_requests();
    serve(row.total, row.envelope);
    const auto models = client_.list_language_models(true);
    EXPECT_EQ(models.size(), row.total);
    if (!models.empty()) {
      EXPECT_EQ(models.back(), Json({{"id", row.total - 1}}));
    }
    EXPECT_EQ(offsets(), row.offsets) << row.total;
    EXPECT_EQ(server_.last_request().param("limit"), "1000");
    EXPECT_EQ(server_.last_request().query.find("offset="), 0u);  // offset first, then limit
  }
}

TEST_F(LanguageModelsTest, ServedFromTheCacheWithinItsTimeToLive) {
  serve(3);
  EXPECT_EQ(client_.list_language_models().size(), 3u);
  clock_->advance(299.9);
  EXPECT_EQ(client_.list_language_models().size(), 3u);
  EXPECT_EQ(server_.request_count(), 1u);
  clock_->advance(0.1);  // an age equal to the time to live is stale
  serve(4);
  EXPECT_EQ(client_.list_language_models().size(), 4u);
  EXPECT_EQ(server_.request_count(), 2u);
  // force_refresh skips the cache but refills it.
  serve(5);
  EXPECT_EQ(client_.list_language_models(true).size(), 5u);
  EXPECT_EQ(client_.list_language_models().size(), 5u);
  EXPECT_EQ(server_.request_count(), 3u);
  client_.set_lm_cache_ttl(0.0);
  client_.list_language_models();
  EXPECT_EQ(server_.request_count(), 4u);
}

TEST_F(LanguageModelsTest, EmptyAndOddAnswersAreCached) {
  server_.on("GET", "/language-models/", Reply::json({{"success", true}, {"data", {{"not", "a list"}}}}));
  EXPECT_TRUE(client_.list_language_models().empty());
  EXPECT_TRUE(client_.list_language_models().empty());
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(LanguageModelsTest, FailureKeepsThePreviousList) {
  serve(2);
  client_.list_language_models();
  server_.on("GET", "/language-models/", Reply::json({{"detail", "denied"}}, 403));
  EXPECT_THROW(client_.list_language_models(true), ForbiddenError);
  EXPECT_EQ(client_.list_language_models().size(), 2u);
}

TEST_F(LanguageModelsTest, SubClientsKeepTheirOwnList) {
  serve(2);
  RestClient child({.parent_client = &client_});
  client_.list_language_models();
  child.list_language_models();
  EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(LanguageModelsTest, PageCap) {
  serve(200000, false);
  base::logging::Capture capture("rovid_uve", base::logging::WARNING);
  const auto models = client_.list_language_models();
  EXPECT_EQ(models.size(), 100000u);
  EXPECT_EQ(server_.request_count(), 100u);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"list_language_models: reached max_pages=100, results may be truncated"});
}

}  // namespace
