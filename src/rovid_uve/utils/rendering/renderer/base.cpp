// The stream renderer's construction and the start of a run: the header
// rule, the user request panel and the root agent's display name.
#include "rovid_uve/utils/rendering/renderer/base.hpp"

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"
#include "console/markdown.hpp"
#include "console/markup.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/layout/transcript.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/base_internal.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

namespace renderer_detail {

base::logging::Logger& logger() {
  static base::logging::Logger& log = base::logging::get_logger("rovid_uve.run_renderer");
  return log;
}

void log_with_error(int level, const std::exception& error, std::string_view msg) {
  base::logging::Logger& log = logger();
  if (!log.is_enabled_for(level)) return;
  base::logging::Record record;
  record.name = log.name();
  record.level = level;
  record.msg = std::string(msg);
  record.extra["exc_info"] = base::describe(error);
  log.handle(record);
}

const base::Json& member(const base::Json& value, std::string_view key) noexcept {
  static const base::Json null_value;
  if (!value.is_object()) return null_value;
  const auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

const base::Json& mapping_member(const base::Json& value, std::string_view key) noexcept {
  static const base::Json empty = base::Json::object();
  const base::Json& found = member(value, key);
  return found.is_object() ? found : empty;
}

}  // namespace renderer_detail

using renderer_detail::member;

namespace {

// The first of "input_message", "query", "message" and the nested
// "meta"."input_message" that is set, in its text form; "" for none.
std::string find_query(const base::Json& meta) {
  for (std::string_view key : {"input_message", "query", "message"}) {
    const base::Json& value = member(meta, key);
    if (base::py_truthy(value)) return base::pytext::text_form(value);
  }
  const base::Json& nested = member(renderer_detail::mapping_member(meta, "meta"), "input_message");
  return base::py_truthy(nested) ? base::pytext::text_form(nested) : std::string();
}

}  // namespace

RichStreamRenderer::RichStreamRenderer(RichStreamRendererOptions options)
    : console_(options.console ? std::move(options.console) : std::make_shared<console::Console>()),
      cfg_(options.cfg.value_or(RendererConfig{})),
      verbose_(options.verbose),
      transcript_buffer_(std::move(options.transcript_buffer)),
      callbacks_(options.callbacks ? std::move(*options.callbacks) : RendererCallbacks{}),
      steps_(std::make_unique<StepManager>(cfg_.summary_max_steps ? base::Json(*cfg_.summary_max_steps)
                                                                  : base::Json(nullptr))),
      tool_controller_(std::make_unique<ToolPanelController>(ToolPanelParts{
          .steps = *steps_,
          .stream_processor = stream_processor_,
          .console = console_,
          .cfg = cfg_,
          .step_server_start_times = step_server_start_times_,
          .output_prefix = std::string(ToolPanelController::OUTPUT_PREFIX)})),
      thinking_controller_(std::make_unique<ThinkingScopeController>(*steps_, step_server_start_times_)) {
  // The caller's chunks start the run's text; from here on both receive
  // every chunk.
  if (transcript_buffer_) state_.buffer = *transcript_buffer_;
}

// ---- run start ----

void RichStreamRenderer::on_start(const base::Json& meta) {
  auto lock = lock_renderer();
  if (!meta.is_object() && !meta.is_null())
    throw base::TypeError("run metadata must be a mapping, not " + base::py_type_name(meta));
  started_at_ = monotonic_now();
  state_.meta = meta.is_object() ? meta : base::Json::object();

  steps_->set_root_agent(member(meta, "agent_id").is_string()
                             ? std::optional<std::string>(member(meta, "agent_id").get<std::string>())
                             : std::nullopt);
  root_agent_friendly_ = humanize_agent_slug(member(meta, "agent_name"));
  std::string query = truncate_display(find_query(meta));
  root_query_ = query.empty() ? std::nullopt : std::optional<std::string>(std::move(query));
  root_query_attached_ = false;

  render_header(state_.meta);
  render_user_query(state_.meta);
}

std::optional<std::string> RichStreamRenderer::humanize_agent_slug(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string spaced = value.get<std::string>();
  for (char& c : spaced)
    if (c == '_' || c == '-') c = ' ';
  const std::vector<std::string> words = base::pytext::split(spaced);
  if (words.empty()) return std::nullopt;
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    std::size_t pos = 0;
    const char32_t first = base::utf8::decode(word, pos);
    std::string head;
    base::utf8::append(head, first);
    out += base::pytext::upper(head);
    out.append(word, pos);
  }
  return out;
}

void RichStreamRenderer::render_header(const base::Json& meta) {
  const std::vector<std::string> parts = build_header_parts(meta);
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  header_text_ = std::move(joined);
  if (header_text_.empty()) return;
  if (!render_header_rule()) render_header_fallback();
}

std::vector<std::string> RichStreamRenderer::build_header_parts(const base::Json& meta) const {
  std::vector<std::string> parts{std::string(ICON_AGENT)};
  const base::Json* agent_name = &member(meta, "agent_name");
  static const base::Json default_name("agent");
  if (!meta.contains("agent_name")) agent_name = &default_name;
  if (base::py_truthy(*agent_name)) parts.push_back(base::pytext::text_form(*agent_name));
  for (std::string_view key : {"model", "run_id"}) {
    const base::Json& value = member(meta, key);
    if (base::py_truthy(value)) {
      parts.emplace_back("\u2022");
      parts.push_back(base::pytext::text_form(value));
    }
  }
  return parts;
}

bool RichStreamRenderer::render_header_rule() {
  try {
    console_->rule(console::escape(header_text_));
    return true;
  } catch (const std::exception& error) {
    renderer_detail::log_with_error(base::logging::ERROR, error, "Failed to render header rule");
    return false;
  }
}

void RichStreamRenderer::render_header_fallback() {
  try {
    console_->print(console::escape(header_text_));
  } catch (const std::exception& error) {
    renderer_detail::log_with_error(base::logging::ERROR, error, "Failed to print header fallback");
  }
}

ZIDPanel RichStreamRenderer::build_user_query_panel(const std::string& query) const {
  console::RenderablePtr body = std::make_shared<console::Markdown>("**Query:** " + query);
  return ZIDPanel(std::move(body),
                  {.title = console::Text("User Request"),
                   .padding = console::Padding(0, 1),
                   .border_style = console::Style::parse("#d97706")});
}

void RichStreamRenderer::render_user_query(const base::Json& meta) {
  const std::optional<std::string> query = extract_query_from_meta(meta);
  if (!query || query->empty()) return;
  console_->print(build_user_query_panel(*query));
}

}  // namespace rovid_uve
