// The per-client list of the platform's language models.
#include "base/logging.hpp"
#include "rovid_uve/client/base.hpp"

namespace rovid_uve {

namespace {
constexpr int kPageSize = 1000;
constexpr int kMaxPages = 100;
}  // namespace

std::vector<base::Json> BaseClient::list_language_models(bool force_refresh) {
  const double now = timing().monotonic();
  if (!force_refresh) {
    std::lock_guard lock(lm_cache_mutex_);
    if (lm_cache_ && now - lm_cache_time_ < lm_cache_ttl_) return *lm_cache_;
  }

  std::vector<base::Json> models;
  std::size_t offset = 0;
  bool stopped_early = false;
  for (int page = 0; page < kMaxPages; ++page) {
    base::Json params = base::Json::object();
    params["offset"] = offset;
    params["limit"] = kPageSize;
    const base::Json result = request("GET", "/language-models/", {.params = std::move(params)});
    const std::size_t count = result.is_array() ? result.size() : 0;
    if (count == 0) {
      stopped_early = true;
      break;
    }
    models.insert(models.end(), result.begin(), result.end());
    if (count < static_cast<std::size_t>(kPageSize)) {
      stopped_early = true;
      break;
    }
    offset += count;
  }
  if (!stopped_early) {
    package_logger().warning("list_language_models: reached max_pages=%d, results may be truncated", kMaxPages);
  }
  std::lock_guard lock(lm_cache_mutex_);
  lm_cache_ = models;
  lm_cache_time_ = now;
  return models;
}

double BaseClient::lm_cache_ttl() const {
  std::lock_guard lock(lm_cache_mutex_);
  return lm_cache_ttl_;
}

void BaseClient::set_lm_cache_ttl(double seconds) {
  std::lock_guard lock(lm_cache_mutex_);
  lm_cache_ttl_ = seconds;
}

void BaseClient::reset_language_model_cache() {
  std::lock_guard lock(lm_cache_mutex_);
  lm_cache_.reset();
  lm_cache_time_ = 0.0;
}

}  // namespace rovid_uve
