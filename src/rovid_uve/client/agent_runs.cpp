#include "rovid_uve/client/agent_runs.hpp"

#include "base/pyrepr.hpp"
#include "http/errors.hpp"
#include "http/url.hpp"
#include "rovid_uve/exceptions.hpp"

namespace rovid_uve {

namespace {

std::string runs_path(std::string_view agent_id) { return "/agents/" + http::quote_path_segment(agent_id) + "/runs"; }

// A body that is not a mapping is the data of an otherwise empty one.
base::Json as_envelope(base::Json body) {
  if (body.is_object()) return body;
  return base::Json{{"data", std::move(body)}};
}

// config null becomes {}, a schedule id of "None" or "" becomes null.
void repair_run_item(base::Json& item) {
  if (!item.is_object()) return;
  if (!item.contains("config") || item["config"].is_null()) item["config"] = base::Json::object();
  if (const auto it = item.find("schedule_id"); it != item.end() && (*it == "None" || *it == "")) *it = nullptr;
}

// A transport time-out that escaped the error taxonomy, in its words.
template <class F>
auto with_timeout_message(double timeout, const char* what, F&& call) {
  try {
    return call();
  } catch (const http::TransportError& e) {
    if (!e.is_timeout()) throw;
    TimeoutError error("Request timed out after " + base::py_float_repr(timeout) + "s while fetching " + what);
    error.set_cause(std::current_exception());
    throw error;
  }
}

}  // namespace

RunsPage AgentRunsClient::list_runs(std::string_view agent_id, const RunsPaging& paging) {
  if (paging.limit < 1 || paging.limit > 100) throw ValidationError("limit must be between 1 and 100");
  if (paging.page < 1) throw ValidationError("page must be >= 1");
  const base::Json envelope = as_envelope(with_timeout_message(timeout(), "agent runs", [&] {
    return request_with_envelope("GET", runs_path(agent_id),
                                 {.params = base::Json{{"limit", paging.limit}, {"page", paging.page}}});
  }));
  base::Json page = base::Json::object();
  base::Json data = envelope.contains("data") ? envelope["data"] : base::Json(nullptr);
  if (!base::py_truthy(data)) data = base::Json::array();
  for (auto& item : data) repair_run_item(item);
  page["data"] = std::move(data);
  const auto member = [&](const char* key, base::Json fallback) {
    page[key] = envelope.contains(key) ? envelope[key] : std::move(fallback);
  };
  member("total", 0);
  member("page", paging.page);
  member("limit", paging.limit);
  member("has_next", false);
  member("has_prev", false);
  return RunsPage::from_json(page);
}

RunWithOutput AgentRunsClient::get_run(std::string_view agent_id, std::string_view run_id) {
  const base::Json envelope = as_envelope(with_timeout_message(timeout(), "run detail", [&] {
    return request_with_envelope("GET", runs_path(agent_id) + "/" + http::quote_path_segment(run_id));
  }));
  base::Json data = envelope.contains("data") ? envelope["data"] : base::Json(nullptr);
  if (!base::py_truthy(data)) data = base::Json::object();
  if (!data.is_object()) throw base::TypeError("run detail data must be a mapping, not " + base::py_type_name(data));
  repair_run_item(data);
  if (!data.contains("output") || data["output"].is_null()) data["output"] = base::Json::array();
  return RunWithOutput::from_json(data);
}

}  // namespace rovid_uve
