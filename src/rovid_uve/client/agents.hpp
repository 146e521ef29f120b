// The REST client of the platform's agents.
//
//   AgentClient agents({.api_url = url, .api_key = key});
//   Agent a = agents.create_agent({.name = "helper", .instruction = "Be brief.",
//                                  .tools = RefList{RefItem("web-search")}});
//   agents.patch_agent(*a.id, {.instruction = "Be briefer."});
//   for (const Agent& x : agents.list_agents({.limit = 20})) ...
//
// Tools, sub-agents and MCP servers may be given by id, by name or as handle
// objects: names are resolved to ids before anything is written; language
// models given as "provider/model" are resolved among the platform's seeded
// models (a UUID is taken as the id). Every write sends exactly one write
// request, and a failure before it writes nothing. Agents come back bound to
// this client.
//
// Log records go to "rovid_uve.agents". Calls on one client from several
// threads must not overlap: like the rest of the SDK's clients, it keeps
// its lazily built sub-clients and caches without a lock.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/agents/agent.hpp"
#include "rovid_uve/client/agent_args.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/payloads/agent.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/multipart.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

class ToolClient;
class MCPClient;
class ScheduleClient;
class AgentRunsClient;
class RemoteHITLHandler;
namespace detail {
struct RunRequestData;
}

// The collection path of the platform's agents; one agent is this followed
// by its id.
inline constexpr std::string_view AGENTS_ENDPOINT = "/agents/";

// "rovid_uve.agents"
base::logging::Logger& agents_logger();

// --- runs ---------------------------------------------------------------------
// The Accept header of run requests.
inline constexpr std::string_view SSE_CONTENT_TYPE = "text/event-stream";
// The run fields a multipart run form carries besides the message, in order.
inline constexpr std::array<std::string_view, 5> MULTIPART_OPTIONAL_RUN_FIELDS = {
    "chat_history", "pii_mapping", "vx_connectors_token", "enable_pii", "runtime_config"};
// Those of them that travel as JSON text.
inline constexpr std::array<std::string_view, 3> MULTIPART_JSON_FIELDS = {"chat_history", "pii_mapping",
                                                                          "runtime_config"};

// What shows a synchronous run: a renderer name or a RichStreamRenderer
// (made or used by the rendering manager; "auto" and any other text give
// the default renderer), or a renderer of the program's own, used as it is.
using RunAgentRenderer = std::variant<RendererSpec, std::shared_ptr<RunRenderer>>;

// run_agent's arguments. `kwargs` are the further run fields (a JSON
// object, in order): all of them go into a JSON body, and those of
// MULTIPART_OPTIONAL_RUN_FIELDS into a multipart form; "verbose",
// "timeout", "agent_name" and "model" are also read here.
struct RunAgentOptions {
  std::optional<std::vector<UploadFile>> files;  // non-empty: a multipart form
  bool tty = false;                              // "tty": true in a JSON body
  RunAgentRenderer renderer = RendererSpec("auto");
  std::optional<base::Json> runtime_config;
  std::optional<std::string> vx_connectors_token;
  RemoteHITLHandler* hitl_handler = nullptr;
  bool trace = false;               // return an AgentRunResult
  bool export_transcript = false;   // write a transcript file of the run
  std::optional<std::filesystem::path> export_dir;
  base::Json kwargs = base::Json::object();
};

// The final text, or with `trace` the structured result.
using RunAgentOutput = std::variant<std::string, AgentRunResult>;

// What the stream execution of a synchronous run ends with.
struct RunStreamOutputs {
  std::string final_text;
  base::Json stats_usage = base::Json::object();
  std::optional<double> started_monotonic;
  double finished_monotonic = 0.0;
  std::optional<std::vector<base::Json>> collected_events;  // when collecting
  std::optional<std::string> request_id;                    // "" on the plain path without one
};

// arun_agent's arguments. `kwargs` are the further run fields (a JSON
// object, in order): all of them go into a JSON body, and those of
// MULTIPART_OPTIONAL_RUN_FIELDS into a multipart form; "timeout" and
// "agent_name" are also read here.
struct ArunAgentOptions {
  std::optional<std::vector<UploadFile>> files;  // non-empty: a multipart form
  base::Json request_timeout = nullptr;           // seconds of this run's HTTP time-outs
  std::optional<base::Json> runtime_config;
  std::optional<std::string> vx_connectors_token;
  RemoteHITLHandler* hitl_handler = nullptr;  // refused: approvals need run_agent
  base::Json export_transcript = false;       // refused when truthy
  std::optional<std::filesystem::path> export_dir;  // refused when given (even empty)
  base::Json kwargs = base::Json::object();
};

// The decoded events of one asynchronous run, pulled one at a time. A
// worker thread makes the request when the first event is asked for and
// reads one event per request, so nothing is read ahead. A failure (the
// checks and request preparation included) reaches the caller from the
// request it answers; the stream then ends. Closing it early, or letting it
// go, stops the worker and releases the response, its session and the
// uploaded files.
class AgentRunEventStream {
 public:
  using Body = std::function<void(const std::function<void(base::Json)>& yield, std::stop_token stop)>;
  explicit AgentRunEventStream(Body body);
  ~AgentRunEventStream();
  AgentRunEventStream(const AgentRunEventStream&) = delete;
  AgentRunEventStream& operator=(const AgentRunEventStream&) = delete;

  // Asks for the next event: the future holds it, nothing at the end, or the
  // failure. Asking again before the answer came throws base::RuntimeError.
  std::future<std::optional<base::Json>> anext();
  std::optional<base::Json> next() { return anext().get(); }
  // Stops early and waits until everything is released.
  void close();

  class iterator;
  iterator begin();
  iterator end();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class AgentRunEventStream::iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = base::Json;
  using difference_type = std::ptrdiff_t;
  iterator() = default;
  explicit iterator(AgentRunEventStream* stream) : stream_(stream) { ++*this; }
  const base::Json& operator*() const { return *current_; }
  const base::Json* operator->() const { return &*current_; }
  iterator& operator++() {
    current_ = stream_->next();
    if (!current_) stream_ = nullptr;
    return *this;
  }
  friend bool operator==(const iterator& a, const iterator& b) { return a.stream_ == b.stream_; }

 private:
  AgentRunEventStream* stream_ = nullptr;
  std::optional<base::Json> current_;
};

inline AgentRunEventStream::iterator AgentRunEventStream::begin() { return iterator(this); }
inline AgentRunEventStream::iterator AgentRunEventStream::end() { return iterator(); }

// create_agent's arguments. A null value is not given; `extra` holds any
// further agent field or body key (description, metadata, agent_config,
// language_model_id, provider, agent_type, ...).
struct CreateAgentArgs {
  ArgValue name;
  ArgValue instruction;
  ArgValue model;  // "provider/model", a language-model UUID, or a Model
  ArgValue tools;
  ArgValue agents;
  ArgValue skills;
  ArgValue timeout;
  std::optional<std::filesystem::path> file;  // an agent definition (JSON or YAML)
  ArgValue mcps;
  ArgValue tool_configs;
  ArgMap extra;
};

// update_agent's arguments; what is not given keeps its stored value.
struct UpdateAgentArgs {
  ArgValue name;
  ArgValue instruction;
  ArgValue model;
  ArgValue skills;
  ArgValue timeout;
  std::optional<std::filesystem::path> file;
  ArgValue tools;
  ArgValue agents;
  ArgValue mcps;
  ArgMap extra;
};

// patch_agent's arguments: only what is given is sent; null is sent as null.
struct PatchAgentArgs {
  ArgValue name = ArgValue::patch_unset();
  ArgValue instruction = ArgValue::patch_unset();
  ArgValue model = ArgValue::patch_unset();
  ArgValue skills = ArgValue::patch_unset();
  ArgValue timeout = ArgValue::patch_unset();
  ArgValue tools = ArgValue::patch_unset();
  ArgValue agents = ArgValue::patch_unset();
  ArgValue mcps = ArgValue::patch_unset();
  ArgMap extra;
};

class AgentClient : public BaseClient {
 public:
  explicit AgentClient(const BaseClientOptions& options = {}, double lm_cache_ttl = 3600.0);
  ~AgentClient() override;

  // Forget the language-model list; the next resolution fetches it again.
  void clear_language_model_cache();

  // GET /agents/ with the filters and paging of `filters`.
  AgentListResult list_agents(const AgentListParams& filters = {});
  // Either a query record or individual filters, not both: ValueError
  // "Provide either `query` or individual filter arguments, not both."
  AgentListResult list_agents(const std::optional<AgentListParams>& query, const AgentListParams& filters);

  // POST /agents/langflow/sync with the given settings.
  base::Json sync_langflow_agents(const std::optional<std::string>& base_url = std::nullopt,
                                  const std::optional<std::string>& api_key = std::nullopt);

  // NotFoundError "Agent '<id>' not found" when the platform does not know it.
  Agent get_agent_by_id(std::string_view agent_id);
  // The first page's agents whose name contains `name`, letter case ignored.
  std::vector<Agent> find_agents(const std::optional<std::string>& name = std::nullopt);
  void delete_agent(std::string_view agent_id);

  Agent create_agent(const CreateAgentArgs& args);
  Agent create_agent_from_file(const std::filesystem::path& file_path, const ArgMap& overrides = {});
  // A full replacement (PUT) that repeats every stored field not given.
  Agent update_agent(std::string_view agent_id, const UpdateAgentArgs& args = {});
  Agent update_agent_from_file(std::string_view agent_id, const std::filesystem::path& file_path,
                               const ArgMap& overrides = {});
  // A sparse change (PATCH); the returned agent keeps the answer's record
  // in _last_agent_response.
  Agent patch_agent(std::string_view agent_id, const PatchAgentArgs& args = {});

  // Updates the agent an Agent (by its id, else its name), an id or a name
  // names; creates one when a name finds none. `kwargs` are the update or
  // create arguments by name.
  Agent upsert_agent(const Agent& identifier, const ArgMap& kwargs = {});
  Agent upsert_agent(std::string_view identifier, const ArgMap& kwargs = {});
  Agent upsert_agent(const char* identifier, const ArgMap& kwargs = {}) {
    return upsert_agent(std::string_view(identifier), kwargs);
  }
  Agent upsert_agent(const std::string& identifier, const ArgMap& kwargs = {}) {
    return upsert_agent(std::string_view(identifier), kwargs);
  }
  // Any other identifier: ValueError "Invalid identifier type: <class '...'>".
  Agent upsert_agent(const base::Json& identifier, const ArgMap& kwargs = {});

  // The sibling clients, built on first use over this client's session
  // and kept for its lifetime.
  ToolClient& _get_tool_client();
  MCPClient& _get_mcp_client();
  ScheduleClient& schedules();
  AgentRunsClient& runs();

  // Resolution of language-model names can be switched off by a program
  // that embeds the client; names then resolve to nothing.
  bool skip_model_resolution = false;

  AgentRunRenderingManager& renderer_manager() noexcept { return *renderer_manager_; }

  // Runs the agent: POST /agents/<id>/run, accepting "text/event-stream",
  // sent once (no retries); each event is shown on the renderer and a
  // pending approval handed to `hitl_handler`, whose decisions are awaited
  // (30 seconds at most) after the stream. Returns the final text (never
  // empty), or with `trace` the structured result; `export_transcript`
  // writes a transcript file ("zid-agent-runs" under the working folder
  // unless `export_dir` says otherwise). The run's time-out is
  // kwargs["timeout"], else DEFAULT_AGENT_RUN_TIMEOUT seconds, for the
  // request and for every wait for an event (AgentTimeoutError). A Ctrl+C
  // during the stream (SIGINT at its default disposition) stops it: the
  // renderer is closed, the key controller restored, the files released,
  // and base::KeyboardInterrupt reaches the caller.
  RunAgentOutput run_agent(std::string_view agent_id, const std::string& message, RunAgentOptions options = {});

  // Runs the agent from asynchronous code: POST /agents/<id>/run on a
  // session of its own, handing over the decoded JSON of every event whose
  // data is JSON, unchanged and up to the end of the stream. Nothing is
  // checked or sent before the first event is asked for. The whole stream
  // is bounded by one deadline T: request_timeout, else the "timeout"
  // field, else DEFAULT_AGENT_RUN_TIMEOUT (as for run_agent); when it
  // passes, http::TimeoutException "Request timed out after <T>s". The
  // client must outlive the stream.
  std::unique_ptr<AgentRunEventStream> arun_agent(std::string agent_id, std::string message,
                                                  ArunAgentOptions options = {});

 private:
  friend struct AgentClientAccess;

  Agent create_agent_from_payload(const ArgMap& payload);
  Agent update_agent_from_payload(std::string_view agent_id, const Agent& current_agent, const ArgMap& payload);
  Agent upsert_agent_by_name(const std::string& name, const ArgMap& kwargs);

  // --- the synchronous run's steps ---
  AgentRunRenderingManager& _get_renderer_manager() { return *renderer_manager_; }
  std::shared_ptr<RunRenderer> _create_renderer(const RunAgentRenderer& renderer, bool verbose);
  RunStreamOutputs _execute_sync_run_stream(std::string_view agent_id, const detail::RunRequestData& request,
                                            const base::Json& timeout_seconds, RunRenderer& renderer,
                                            base::Json& meta, bool should_collect_events,
                                            RemoteHITLHandler* hitl_handler, const base::Json& kwargs);
  StreamLoopResult _process_stream_events(const http::Response& stream_response, RunRenderer& renderer,
                                          const base::Json& timeout_seconds,
                                          const std::optional<std::string>& agent_name, base::Json& meta,
                                          RemoteHITLHandler* hitl_handler);
  RunStreamOutputs _process_stream_events_with_collection(const http::Response& stream_response,
                                                          RunRenderer& renderer, const base::Json& timeout_seconds,
                                                          const std::optional<std::string>& agent_name,
                                                          base::Json& meta, RemoteHITLHandler* hitl_handler);
  std::string _finalize_renderer(RunRenderer& renderer, const RunStreamOutputs& outputs);

  std::unique_ptr<AgentRunRenderingManager> renderer_manager_;
  std::unique_ptr<ToolClient> tool_client_;
  std::unique_ptr<MCPClient> mcp_client_;
  std::unique_ptr<ScheduleClient> schedule_client_;
  std::unique_ptr<AgentRunsClient> runs_client_;
};

}  // namespace rovid_uve
