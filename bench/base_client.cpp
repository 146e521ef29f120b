// The CPU side of one REST call, without the network: unwrapping a success
// envelope of a 1000-item page, and shaping a 422 answer with 100 validation
// errors into its error (message, payload, request id).
//
//   build/bench/base_client
#include <benchmark/benchmark.h>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"

namespace {

using base::Json;

rovid_uve::BaseClient& client() {
  static rovid_uve::BaseClient instance({.api_url = "http://127.0.0.1:9", .api_key = "k", .load_env = false});
  return instance;
}

void BM_UnwrapEnvelope(benchmark::State& state) {
  Json page = Json::array();
  for (int i = 0; i < 1000; ++i) page.push_back({{"id", "model-" + std::to_string(i)}, {"provider", "openai"}});
  const std::string body = base::dumps(Json{{"success", true}, {"data", page}, {"total", 1000}});
  for (auto _ : state) {
    http::Response response(200, {{"Content-Type", "application/json"}}, body);
    benchmark::DoNotOptimize(rovid_uve::detail::handle_response(client(), response));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_UnwrapEnvelope);

void BM_ShapeValidationError(benchmark::State& state) {
  Json errors = Json::array();
  for (int i = 0; i < 100; ++i) {
    errors.push_back({{"loc", {"body", "tools", i}}, {"msg", "Field required"}, {"type", "missing"}});
  }
  const std::string body = base::dumps(Json{{"detail", errors}});
  for (auto _ : state) {
    http::Response response(422, {{"Content-Type", "application/json"}, {"x-request-id", "r-1"}}, body);
    benchmark::DoNotOptimize(rovid_uve::detail::build_api_error_from_response(client(), response));
  }
}
BENCHMARK(BM_ShapeValidationError);

}  // namespace
