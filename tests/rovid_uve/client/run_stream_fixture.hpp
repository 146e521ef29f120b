// A run stream's world for the stream-loop tests: a renderer of a program's
// own that keeps what it is told, a key controller that counts its hooks,
// and a loopback platform whose run endpoint streams scripted events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "http/session.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "support/loopback_server.hpp"

namespace zid_test {

using base::Json;

struct CountingController : rovid_uve::RunKeyController {
  explicit CountingController(bool enabled_flag = true) : on(enabled_flag) {}
  bool enabled() const override { return on; }
  void on_stream_start() override { ++starts; }
  void poll() override { ++polls; }
  void on_stream_complete() override { ++completions; }

  bool on;
  int starts = 0, polls = 0, completions = 0;
};

// A renderer of a program's own: keeps every call it gets.
struct KeepingRenderer : rovid_uve::RunRenderer {
  void on_start(const Json& meta) override { announced.push_back(meta); }
  void on_event(const Json& ev) override {
    if (fail_on_event) fail_on_event(ev);
    events.push_back(ev);
  }
  void on_complete(const rovid_uve::RunStats& stats) override {
    final_text_at_completion = state.final_text;
    completions.push_back(stats);
  }
  void close() override { ++closes; }
  rovid_uve::RunKeyController* transcript_controller() override { return controller; }
  rovid_uve::RendererTextParts text_parts() override {
    return {.has_state = true, .state_final_text = &state.final_text, .state_buffer = &state.buffer};
  }

  // The contents of the events shown, in order.
  std::vector<std::string> shown_contents() const {
    std::vector<std::string> out;
    for (const auto& ev : events) out.push_back(ev.contains("content") ? rovid_uve::_coerce_to_string(ev["content"]) : "");
    return out;
  }

  std::vector<Json> announced;
  std::vector<Json> events;
  std::vector<rovid_uve::RunStats> completions;
  std::string final_text_at_completion;
  int closes = 0;
  rovid_uve::RunKeyController* controller = nullptr;
  rovid_uve::RendererState state;
  std::function<void(const Json&)> fail_on_event;
};

// Run events as the platform streams them: one "data:" line each.
inline std::vector<std::string> sse_pieces(const std::vector<Json>& events) {
  std::vector<std::string> pieces;
  for (const auto& ev : events) pieces.push_back("data: " + (ev.is_string() ? ev.get<std::string>() : base::dumps(ev)) + "\n\n");
  return pieces;
}

inline Json token(std::string text) { return Json{{"content", std::move(text)}, {"metadata", {{"kind", "token"}}}}; }
inline Json of_kind(std::string kind, Json content = nullptr) {
  Json ev{{"metadata", {{"kind", std::move(kind)}}}};
  if (!content.is_null()) ev["content"] = std::move(content);
  return ev;
}
inline Json forwarded(Json ev) {
  ev["metadata"]["is_sub_agent_event"] = true;
  return ev;
}

// The platform's run endpoint streaming `pieces` (raw SSE text).
class RunStreamServer {
 public:
  http::Response open(std::vector<std::string> pieces, std::vector<std::pair<std::string, std::string>> headers = {}) {
    Reply reply = Reply::sse(std::move(pieces));
    for (auto& [name, value] : headers) reply.with_header(name, value);
    server.on("POST", "/agents/a1/run", reply);
    return session.stream("POST", "/agents/a1/run", {.json = Json{{"input", "hi"}}});
  }
  http::Response open_events(const std::vector<Json>& events) { return open(sse_pieces(events)); }

  LoopbackServer server;
  http::Session session{{.base_url = server.url()}};
};

}  // namespace zid_test
