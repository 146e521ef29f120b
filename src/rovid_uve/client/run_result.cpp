// The structured result of a finished run, folded from what the run
// collected: final text, token usage, execution steps, events, agent name,
// model, identifiers and duration.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/pyrepr.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {

namespace detail {

namespace {

constexpr std::array<std::string_view, 5> kAddedTokenKeys = {"input_tokens", "output_tokens", "total_tokens",
                                                             "prompt_tokens", "completion_tokens"};
constexpr std::array<std::string_view, 3> kStepKinds = {"agent_step", "agent_thinking_step", "tool_call"};

base::Json member(const base::Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(key));
  return it == value.end() ? base::Json(nullptr) : *it;
}

base::Json metadata_of(const base::Json& event) {
  const base::Json metadata = member(event, "metadata");
  return metadata.is_object() ? metadata : base::Json::object();
}

void merge_into(base::Json& usage_stats, const base::Json& usage) {
  if (!usage.is_object()) return;  // only mappings merge
  for (auto it = usage.begin(); it != usage.end(); ++it) usage_stats[it.key()] = it.value();
}

// Counts are added as numbers; anything else counts as nothing.
void add_count(base::Json& usage_stats, const std::string& key, const base::Json& amount) {
  if (!amount.is_number()) return;
  const base::Json current = member(usage_stats, key);
  if (current.is_number_integer() && amount.is_number_integer()) {
    usage_stats[key] = current.get<std::int64_t>() + amount.get<std::int64_t>();
  } else {
    const double base_value = current.is_number() ? current.get<double>() : 0.0;
    if (amount.is_number_integer() && !current.is_number()) {
      usage_stats[key] = amount.get<std::int64_t>();
    } else {
      usage_stats[key] = base_value + amount.get<double>();
    }
  }
}

std::int64_t count_of(const base::Json& usage_stats, std::string_view key) {
  const base::Json value = member(usage_stats, key);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float() && std::isfinite(value.get<double>())) return static_cast<std::int64_t>(value.get<double>());
  return 0;
}

std::string as_text(const base::Json& value) { return value.is_null() ? std::string() : pytext::text_form(value); }

}  // namespace

// A result field's text: "" for null (the result's texts have no null).
std::string as_text_or_empty(const base::Json& value) { return as_text(value); }

double calculate_duration(std::optional<double> started, std::optional<double> finished) {
  if (!started || !finished) return 0.0;
  return *finished - *started;
}

std::string normalize_token_key(std::string_view key) {
  if (key == "prompt_tokens") return "input_tokens";
  if (key == "completion_tokens") return "output_tokens";
  return std::string(key);
}

base::Json& extract_usage_from_dict(const base::Json& source, base::Json& usage_stats) {
  for (const auto key : kAddedTokenKeys) {
    if (source.is_object() && source.contains(std::string(key))) {
      add_count(usage_stats, normalize_token_key(key), source[std::string(key)]);
    }
  }
  if (const base::Json usage = member(source, "usage"); base::py_truthy(usage)) merge_into(usage_stats, usage);
  return usage_stats;
}

base::Json& extract_nested_usage(const base::Json& metadata, base::Json& usage_stats) {
  if (!base::py_truthy(metadata)) return usage_stats;
  if (const base::Json usage = member(metadata, "usage"); base::py_truthy(usage)) {
    merge_into(usage_stats, usage);
    return usage_stats;
  }
  for (const char* key : {"step_usage", "total_usage"}) {
    if (const base::Json usage = member(metadata, key); base::py_truthy(usage)) {
      merge_into(usage_stats, usage);
      return usage_stats;
    }
  }
  return extract_usage_from_dict(metadata, usage_stats);
}

base::Json& update_openai_tokens(const base::Json& event, base::Json& usage_stats) {
  if (event.contains("prompt_tokens")) add_count(usage_stats, "input_tokens", event["prompt_tokens"]);
  if (event.contains("completion_tokens")) add_count(usage_stats, "output_tokens", event["completion_tokens"]);
  return usage_stats;
}

base::Json& update_usage_from_event(const base::Json& event, base::Json& usage_stats) {
  if (!usage_stats.is_object()) usage_stats = base::Json::object();
  if (!event.is_object()) return usage_stats;
  if (const base::Json usage = member(event, "usage"); base::py_truthy(usage)) {
    merge_into(usage_stats, usage);
    return usage_stats;
  }
  if (event.contains("prompt_tokens") || event.contains("completion_tokens")) {
    return update_openai_tokens(event, usage_stats);
  }
  extract_nested_usage(metadata_of(event), usage_stats);
  if (const base::Json content = member(event, "content"); content.is_object()) {
    extract_usage_from_dict(content, usage_stats);
  }
  return usage_stats;
}

base::Json extract_usage_from_events(const base::Json& stats_usage, const std::optional<std::vector<base::Json>>& events) {
  base::Json stats = base::py_truthy(stats_usage) && stats_usage.is_object() ? stats_usage : base::Json::object();
  if (base::py_truthy(member(stats, "total_tokens")) || !events || events->empty()) return stats;
  for (const base::Json& event : *events) {
    if (event.is_object()) update_usage_from_event(event, stats);
  }
  return stats;
}

TokenUsage build_token_usage(const base::Json& usage_stats) {
  return TokenUsage(count_of(usage_stats, "input_tokens"), count_of(usage_stats, "output_tokens"), 0,
                    count_of(usage_stats, "cache_read_tokens"), count_of(usage_stats, "audio_tokens"),
                    count_of(usage_stats, "reasoning_tokens"));
}

base::Json first_tool_call(const base::Json& tool_info) {
  const base::Json calls = member(tool_info, "tool_calls");
  if (!calls.is_array() || calls.empty() || !calls.front().is_object()) return nullptr;
  return calls.front();
}

base::Json extract_tool_name_from_event(const base::Json& metadata) {
  if (const base::Json name = member(metadata, "tool_name"); base::py_truthy(name)) return name;
  const base::Json tool_info = member(metadata, "tool_info");
  if (!tool_info.is_object()) return nullptr;
  if (const base::Json name = member(tool_info, "name"); base::py_truthy(name)) return name;
  const base::Json call = first_tool_call(tool_info);
  return base::py_truthy(call) ? member(call, "name") : base::Json(nullptr);
}

base::Json extract_tool_args_from_event(const base::Json& metadata) {
  if (const base::Json args = member(metadata, "tool_args"); args.is_object()) return args;
  const base::Json tool_info = member(metadata, "tool_info");
  if (!tool_info.is_object()) return nullptr;
  if (const base::Json args = member(tool_info, "args"); args.is_object()) return args;
  const base::Json call = first_tool_call(tool_info);
  if (call.is_null()) return nullptr;
  const base::Json args = member(call, "args");
  return args.is_object() ? args : base::Json(nullptr);
}

std::vector<ExecutionStep> build_execution_steps(const std::optional<std::vector<base::Json>>& events) {
  std::vector<ExecutionStep> steps;
  if (!events) return steps;
  for (std::size_t i = 0; i < events->size(); ++i) {
    const base::Json& event = (*events)[i];
    if (!event.is_object()) continue;
    const base::Json metadata = metadata_of(event);
    const base::Json kind = member(metadata, "kind");
    const std::string kind_text = metadata.contains("kind") ? as_text(kind) : "unknown";
    if (std::find(kStepKinds.begin(), kStepKinds.end(), kind_text) == kStepKinds.end()) continue;
    ExecutionStep step{.step_id = std::to_string(i), .kind = kind_text, .status = "finished"};
    if (const base::Json name = extract_tool_name_from_event(metadata); !name.is_null()) step.tool_name = as_text(name);
    if (const base::Json args = extract_tool_args_from_event(metadata); !args.is_null()) step.tool_args = args;
    if (const base::Json content = member(event, "content"); !content.is_null()) step.tool_output = as_text(content);
    steps.push_back(std::move(step));
  }
  return steps;
}

base::Json check_dict_for_keys(const base::Json& source, std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) {
    if (source.is_object() && source.contains(std::string(key))) return source[std::string(key)];
  }
  return "";
}

base::Json extract_model_from_meta_or_events(const base::Json& meta, const std::optional<std::vector<base::Json>>& events) {
  const base::Json model = meta.is_object() && meta.contains("model") ? meta["model"] : base::Json("");
  if (base::py_truthy(model) || !events || events->empty()) return model;
  for (const base::Json& event : *events) {
    if (!event.is_object()) continue;
    for (const base::Json& source : {event, metadata_of(event)}) {
      const base::Json found = check_dict_for_keys(source, {"model", "model_id", "model_name", "llm_model"});
      if (base::py_truthy(found)) return found;
    }
  }
  return "";
}

base::Json extract_agent_name_from_meta_or_events(const base::Json& meta,
                                                  const std::optional<std::vector<base::Json>>& events) {
  const base::Json name = meta.is_object() && meta.contains("agent_name") ? meta["agent_name"] : base::Json("");
  const base::Json id = meta.is_object() && meta.contains("agent_id") ? meta["agent_id"] : base::Json("");
  if (base::py_truthy(name) && name != id) return name;
  if (events && !events->empty()) {
    for (const base::Json& event : *events) {
      if (!event.is_object()) continue;
      for (const base::Json& source : {event, metadata_of(event)}) {
        const base::Json found = check_dict_for_keys(source, {"agent_name", "name"});
        if (base::py_truthy(found)) return found;
      }
    }
  }
  return base::py_truthy(id) ? id : base::Json("");
}

}  // namespace detail

AgentRunResult build_agent_run_result(const RunResultInputs& in) {
  const double duration = detail::calculate_duration(in.started_monotonic, in.finished_monotonic);
  const base::Json usage = detail::extract_usage_from_events(in.stats_usage, in.events);
  AgentRunResult result{.text = in.final_text.empty() ? std::string(NO_AGENT_RESPONSE_FALLBACK) : in.final_text,
                        .usage = detail::build_token_usage(usage)};
  result.steps = detail::build_execution_steps(in.events);
  result.model = detail::as_text_or_empty(detail::extract_model_from_meta_or_events(in.meta, in.events));
  result.agent_name = detail::as_text_or_empty(detail::extract_agent_name_from_meta_or_events(in.meta, in.events));
  if (in.events) result.events = *in.events;
  const auto meta_text = [&](const char* key) {
    return in.meta.is_object() && in.meta.contains(key) ? detail::as_text_or_empty(in.meta[key]) : std::string();
  };
  result.run_id = meta_text("run_id");
  result.request_id = in.request_id && !in.request_id->empty() ? *in.request_id : meta_text("request_id");
  result.duration_seconds = duration;
  return result;
}

}  // namespace rovid_uve
