// The platform records' readers (from_json) over arbitrary JSON values.
//
// Promises checked:
//   - a record either reads or fails with RecordValidationError (a value
//     that is not even JSON is not the records' concern);
//   - the fields a record counts as given are keys of its source;
//   - records with a mapping form (schedules, file back-ends) read their own
//     mapping back to the same mapping; an agent read from its own fields
//     has the same fields;
//   - page and run invariants hold for every page and run read;
//   - the text forms fail only in documented ways, and secret environment
//     values never show in a back-end's text form or redacted mapping.
#include <string>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "base/record.hpp"
#include "base/warnings.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/models.hpp"

namespace {

using base::Json;

// Reads with `read`; a RecordValidationError is an answer, anything else a
// finding.
template <class F>
auto read(const char* what, F&& read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const base::RecordValidationError&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    fuzz::fail(std::string(what) + " raised " + typeid(e).name(), e.what());
  }
}

void check_given(const rovid_uve::FieldsSet& given, const Json& source, const char* what) {
  for (const auto& name : given) FUZZ_CHECK(source.contains(name), std::string(what) + ": " + name);
}

template <class R>
void check_mapping_round_trip(const Json& source, const char* what) {
  auto record = read(what, [&] { return R::from_json(source); });
  if (!record) return;
  check_given(record->model_fields_set, source, what);
  const Json mapping = record->to_json();
  auto again = read(what, [&] { return R::from_json(mapping); });
  FUZZ_CHECK(again && base::dumps(again->to_json()) == base::dumps(mapping), std::string(what) + ": " + base::dumps(mapping));
  // A run's text form shows its duration, which fails with TypeError when
  // one time has an offset and the other none.
  if constexpr (requires { record->repr(); }) fuzz::accepts([&] { record->repr(); });
}

void check_agent(const Json& source) {
  auto agent = read("AgentResponse", [&] { return rovid_uve::AgentResponse::from_json(source); });
  if (!agent) return;
  check_given(agent->model_fields_set, source, "AgentResponse");
  Json own = Json::object();
  for (auto name : rovid_uve::AgentResponse::kFieldNames) own[std::string(name)] = agent->get(name);
  auto again = read("AgentResponse", [&] { return rovid_uve::AgentResponse::from_json(own); });
  FUZZ_CHECK(again.has_value(), base::dumps(own));
  for (auto name : rovid_uve::AgentResponse::kFieldNames) {
    FUZZ_CHECK(base::dumps(again->get(name)) == base::dumps(agent->get(name)), std::string(name));
  }
}

void check_run(const rovid_uve::RunSummary& run) {
  std::optional<std::chrono::microseconds> span;
  FUZZ_CHECK(fuzz::accepts([&] { span = run.duration(); }), run.id);
  if (span) FUZZ_CHECK(span->count() >= 0, run.id);
  FUZZ_CHECK(run.duration_formatted().size() > 0, run.id);
  run.input_preview();
  run.input_preview(0);
  FUZZ_CHECK(rovid_uve::is_run_status(run.status), run.status);
}

void check_runs(const Json& source) {
  if (auto run = read("RunSummary", [&] { return rovid_uve::RunSummary::from_json(source); })) {
    check_given(run->model_fields_set, source, "RunSummary");
    check_run(*run);
  }
  if (auto run = read("RunWithOutput", [&] { return rovid_uve::RunWithOutput::from_json(source); })) check_run(*run);
  if (auto page = read("RunsPage", [&] { return rovid_uve::RunsPage::from_json(source); })) {
    FUZZ_CHECK(page->total >= 0 && page->page >= 1 && page->limit >= 1 && page->limit <= 100,
               base::dumps(source));
    if (page->has_next) {
      // page * limit < total, so the product cannot overflow.
      FUZZ_CHECK(page->page <= page->total / page->limit && page->page * page->limit < page->total,
                 base::dumps(source));
    }
    for (const auto& run : page->data) check_run(run);
  }
}

// Secret environment values must not show in the text forms: the forms of
// the record and of the same record with other secret values may differ
// only in what they mask.
template <class Config>
void check_secrets_hidden(const Config& config, const Json& source) {
  if constexpr (requires { config.secret_env; }) {
    if (!config.secret_env || !source.is_object() || !source.contains("secret_env")) return;
    Json other = source;
    for (auto& item : other["secret_env"].items()) item.value() = "placeholder";
    auto masked = read("secret_env", [&] { return Config::from_json(other); });
    if (!masked) return;
    auto shown = [](const Config& c) {
      return c.repr() + base::dumps(c.model_dump(), {.ensure_ascii = false});
    };
    const std::string with_secrets = shown(config), without = shown(*masked);
    for (const auto& [key, secret] : *config.secret_env) {
      const std::string& value = secret.get_secret_value();
      if (without.find(value) != std::string::npos) continue;  // shown for another reason
      FUZZ_CHECK(with_secrets.find(value) == std::string::npos, value);
    }
  }
}

template <class Config>
void check_backend(const Json& source, const char* what) {
  auto config = read(what, [&] { return Config::from_json(source); });
  if (!config) return;
  config->repr();
  const Json full = config->model_dump({.redact_secrets = false});
  Json source_again = full;
  // The local directory is never sent, so it is not in the mapping.
  if constexpr (requires { config->base_directory; }) source_again["base_directory"] = config->base_directory;
  auto again = read(what, [&] { return Config::from_json(source_again); });
  FUZZ_CHECK(again && base::dumps(again->model_dump({.redact_secrets = false})) == base::dumps(full),
             std::string(what) + ": " + base::dumps(full));
  if constexpr (requires { config->base_directory; }) {
    FUZZ_CHECK(again->base_directory == config->base_directory, config->base_directory);
  }
  check_secrets_hidden(*config, source);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::logging::get_logger("rovid_uve").set_disabled(true);
  // Deprecation warnings (bare model names) are issued and dropped.
  base::warnings::set_sink([](const base::warnings::Warning&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json source;
  try {
    source = base::loads(fuzz::as_text(data, size));
  } catch (const base::ValueError&) {
    return 0;
  }

  check_mapping_round_trip<rovid_uve::ScheduleConfig>(source, "ScheduleConfig");
  check_mapping_round_trip<rovid_uve::ScheduleMetadata>(source, "ScheduleMetadata");
  check_mapping_round_trip<rovid_uve::ScheduleResponse>(source, "ScheduleResponse");
  check_mapping_round_trip<rovid_uve::ScheduleRunResponse>(source, "ScheduleRunResponse");
  check_mapping_round_trip<rovid_uve::ScheduleRunResult>(source, "ScheduleRunResult");
  if (auto run = read("ScheduleRunResponse", [&] { return rovid_uve::ScheduleRunResponse::from_json(source); })) {
    fuzz::accepts([&] { run->duration(); });
  }

  check_agent(source);
  check_runs(source);

  if (auto tool = read("ToolResponse", [&] { return rovid_uve::ToolResponse::from_json(source); })) {
    check_given(tool->model_fields_set, source, "ToolResponse");
  }
  if (auto mcp = read("MCPResponse", [&] { return rovid_uve::MCPResponse::from_json(source); })) {
    check_given(mcp->model_fields_set, source, "MCPResponse");
  }
  if (auto model = read("LanguageModelResponse", [&] { return rovid_uve::LanguageModelResponse::from_json(source); })) {
    check_given(model->model_fields_set, source, "LanguageModelResponse");
  }
  if (auto model = read("Model", [&] { return rovid_uve::Model::from_json(source); })) {
    const std::string repr = model->repr();
    // The credentials never show: the text form equals that of the same
    // model with other credentials.
    const bool masked_form = repr.find("credentials=***") != std::string::npos;
    if (model->credentials && model->credentials->is_string() && masked_form) {
      Json other = source;
      other["credentials"] = "placeholder-credential";
      if (auto masked = read("Model", [&] { return rovid_uve::Model::from_json(other); })) {
        FUZZ_CHECK(masked->repr() == repr, repr + " | " + masked->repr());
      }
    }
  }

  check_backend<rovid_uve::InMemoryConfig>(source, "InMemoryConfig");
  check_backend<rovid_uve::LocalDiskConfig>(source, "LocalDiskConfig");
  check_backend<rovid_uve::SandboxConfig>(source, "SandboxConfig");
  read("E2BProvider", [&] { return rovid_uve::E2BProvider::from_json(source); });
  read("OpenSandboxProvider", [&] { return rovid_uve::OpenSandboxProvider::from_json(source); });
  return 0;
}
