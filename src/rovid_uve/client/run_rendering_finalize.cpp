// The end of a run on its renderer: the final text written back where the
// renderer has none, the completion drawn with the run's timing and usage,
// and the text a caller gets back, which is never empty.
#include <exception>

#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/state.hpp"

namespace rovid_uve {

namespace {

// The text a renderer collected: its state's buffer, else its own buffer.
std::string rendered_text(const RendererTextParts& parts) {
  const TranscriptBuffer* buffer = parts.has_state && parts.state_buffer != nullptr ? parts.state_buffer : parts.buffer;
  return buffer != nullptr ? buffer->render() : std::string();
}

std::string chosen_text(const std::string& final_text, const std::string& rendered) {
  if (!final_text.empty()) return final_text;
  if (!rendered.empty()) return rendered;
  return std::string(NO_AGENT_RESPONSE_FALLBACK);
}

// Write-backs only decorate the renderer: an ordinary failure is dropped.
template <class F>
void masked(F&& write) {
  try {
    write();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Writes the text back where the renderer lacks visible text: into its
// state when it has one, else into its own final text.
void AgentRunRenderingManager::ensure_final_content(const RendererTextParts& parts, const std::string& text) {
  if (text.empty()) return;
  if (!parts.has_state) {
    _ensure_renderer_text(parts, text);
    return;
  }
  _ensure_state_final_text(parts, text);
  _ensure_state_buffer(parts, text);
}

std::string AgentRunRenderingManager::finalize_renderer(RunRenderer& renderer, const std::string& final_text,
                                                        const base::Json& stats_usage,
                                                        std::optional<double> started_monotonic,
                                                        std::optional<double> finished_monotonic) const {
  RunStats stats;
  if (started_monotonic && *started_monotonic != 0.0) stats.started_at = *started_monotonic;
  stats.finished_at = finished_monotonic && *finished_monotonic != 0.0 ? *finished_monotonic : stats.started_at;
  stats.usage = stats_usage;
  std::string rendered;
  renderer.use_text_parts([&](const RendererTextParts& parts) {
    rendered = rendered_text(parts);
    const std::string& fallback = final_text.empty() ? rendered : final_text;
    if (!fallback.empty()) ensure_final_content(parts, fallback);
  });
  renderer.on_complete(stats);
  return chosen_text(final_text, rendered);
}

void AgentRunRenderingManager::_ensure_renderer_final_content(RunRenderer& renderer, const std::string& text) {
  if (text.empty()) return;
  renderer.use_text_parts([&](const RendererTextParts& parts) { ensure_final_content(parts, text); });
}

void AgentRunRenderingManager::_ensure_renderer_text(const RendererTextParts& renderer, const std::string& text_value) {
  if (renderer.final_text == nullptr || !pytext::is_blank(*renderer.final_text)) return;
  masked([&] { *renderer.final_text = text_value; });
}

void AgentRunRenderingManager::_ensure_state_final_text(const RendererTextParts& state, const std::string& text_value) {
  if (state.state_final_text == nullptr || !pytext::is_blank(*state.state_final_text)) return;
  masked([&] { *state.state_final_text = text_value; });
}

void AgentRunRenderingManager::_ensure_state_buffer(const RendererTextParts& state, const std::string& text_value) {
  if (state.state_buffer == nullptr) return;
  masked([&] { state.state_buffer->append(text_value); });
  if (state.state_buffer_mirror != nullptr) masked([&] { state.state_buffer_mirror->append(text_value); });
}

std::string finalize_render_manager(const AgentRunRenderingManager& manager, RunRenderer& renderer,
                                    const std::string& final_text, const base::Json& stats_usage,
                                    std::optional<double> started_monotonic,
                                    std::optional<double> finished_monotonic) {
  return manager.finalize_renderer(renderer, final_text, stats_usage, started_monotonic, finished_monotonic);
}

std::string derive_transcript_output(RunRenderer* renderer, const std::string& final_text) {
  std::string rendered;
  if (renderer != nullptr) {
    renderer->use_text_parts([&](const RendererTextParts& parts) { rendered = rendered_text(parts); });
  }
  return chosen_text(final_text, rendered);
}

}  // namespace rovid_uve
