#include "rovid_uve/client/schedules.hpp"

#include "base/errors.hpp"
#include "http/url.hpp"
#include "rovid_uve/agents/agent.hpp"
#include "rovid_uve/exceptions.hpp"

namespace rovid_uve {

namespace {

std::string schedule_path(std::string_view id) { return "/agents/schedules/" + http::quote_path_segment(id); }
std::string agent_path(std::string_view agent_id, std::string_view rest) {
  return "/agents/" + http::quote_path_segment(agent_id) + std::string(rest);
}

template <class T>
std::optional<T> paging_entry(const base::Json& envelope, const char* key) {
  const auto it = envelope.find(key);
  if (it == envelope.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->get<bool>();
  } else {
    if (it->is_number_integer()) return it->get<T>();
  }
  return std::nullopt;
}

// The items of a list envelope, each made a handle bound to `client`.
template <class Page, class Record, class Handle>
Page page_of(const base::Json& envelope, ScheduleClient* client) {
  Page page;
  const base::Json object = envelope.is_object() ? envelope : base::Json{{"data", envelope}};
  if (const auto data = object.find("data"); data != object.end() && data->is_array()) {
    for (const auto& item : *data) page.items.push_back(Handle::from_response(Record::from_json(item), client));
  }
  page.total = paging_entry<long long>(object, "total");
  page.page = paging_entry<long long>(object, "page");
  page.limit = paging_entry<long long>(object, "limit");
  page.has_next = paging_entry<bool>(object, "has_next");
  page.has_prev = paging_entry<bool>(object, "has_prev");
  return page;
}

}  // namespace

ScheduleListResult ScheduleClient::list(const ScheduleListParams& params) {
  const base::Json query = params.to_query_params();
  const base::Json envelope =
      request_with_envelope("GET", "/agents/schedules", {.params = query.empty() ? base::Json(nullptr) : query});
  return page_of<ScheduleListResult, ScheduleResponse, Schedule>(envelope, this);
}

Schedule ScheduleClient::get(std::string_view schedule_id) {
  const base::Json data = request("GET", schedule_path(schedule_id));
  if (data.is_null()) throw NotFoundError("Schedule not found: " + std::string(schedule_id));
  return Schedule::from_response(ScheduleResponse::from_json(data), this);
}

Schedule ScheduleClient::create(std::string_view agent_id, std::string_view input, const ScheduleSpec& schedule) {
  const auto payload = normalize_schedule(schedule);
  if (!payload) throw base::ValueError("schedule is required");
  const base::Json body{{"input", std::string(input)}, {"schedule", *payload}};
  const base::Json data = request("POST", agent_path(agent_id, "/schedule"), {.json = body});
  const auto id = data.is_object() ? data.find("schedule_id") : data.end();
  if (!data.is_object() || id == data.end() || !id->is_string() || id->get<std::string>().empty()) {
    throw APIError("Missing schedule_id in create response");
  }
  return get(id->get<std::string>());
}

Schedule ScheduleClient::update(std::string_view schedule_id, const ScheduleUpdate& changes) {
  const Schedule current = get(schedule_id);
  const std::string id(schedule_id);
  if (!changes.input && !current.input()) {
    throw base::ValueError("Schedule " + id +
                           " has missing input metadata and no input parameter provided. Please provide an input "
                           "value to update this schedule.");
  }
  auto schedule = normalize_schedule(changes.schedule);
  if (!schedule && !current.schedule_config()) {
    throw base::ValueError("Schedule " + id +
                           " has missing metadata and no schedule parameter provided. Please provide a full schedule "
                           "configuration to update this schedule.");
  }
  if (!schedule) schedule = current.schedule_config()->to_json();
  const base::Json body{{"input", changes.input ? *changes.input : *current.input()}, {"schedule", *schedule}};
  const base::Json data = request("PUT", schedule_path(schedule_id), {.json = body});
  return Schedule::from_response(ScheduleResponse::from_json(data), this);
}

void ScheduleClient::delete_(std::string_view schedule_id) { request("DELETE", schedule_path(schedule_id)); }

ScheduleRunListResult ScheduleClient::list_runs(std::string_view agent_id, const ScheduleRunsQuery& query) {
  base::Json params{{"run_type", "schedule"}};
  if (query.schedule_id) params["schedule_id"] = *query.schedule_id;
  if (query.status) params["status"] = *query.status;
  if (query.limit) params["limit"] = *query.limit;
  if (query.page) params["page"] = *query.page;
  const base::Json envelope = request_with_envelope("GET", agent_path(agent_id, "/runs"), {.params = params});
  return page_of<ScheduleRunListResult, ScheduleRunResponse, ScheduleRun>(envelope, this);
}

ScheduleRunResult ScheduleClient::get_run_result(std::string_view agent_id, std::string_view run_id) {
  const base::Json data = request("GET", agent_path(agent_id, "/runs/" + http::quote_path_segment(run_id)));
  return ScheduleRunResult::from_json(data);
}

std::string AgentScheduleManager::agent_id() const { return agent_->id.value_or(""); }

ScheduleListResult AgentScheduleManager::list(std::optional<long long> limit, std::optional<long long> page) {
  return client_->list({.limit = limit, .page = page, .agent_id = agent_id()});
}

Schedule AgentScheduleManager::create(std::string_view input, const ScheduleSpec& schedule) {
  return client_->create(agent_id(), input, schedule);
}

ScheduleRunListResult AgentScheduleManager::list_runs(std::optional<std::string> schedule_id,
                                                      const ScheduleRunsFilter& filter) {
  return client_->list_runs(agent_id(),
                            {.schedule_id = std::move(schedule_id), .status = filter.status, .limit = filter.limit,
                             .page = filter.page});
}

}  // namespace rovid_uve
