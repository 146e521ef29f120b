#include "rovid_uve/cli/commands/common_config.hpp"

#include <exception>
#include <memory>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/client/main.hpp"

namespace rovid_uve::cli {

namespace {

base::logging::Logger& module_logger() {
  static base::logging::Logger& logger = base::logging::get_logger("rovid_uve.cli.commands.common_config");
  return logger;
}

enum class Outcome { success, api_failure, connection_failure };

// One probe: the client (still open, when it was built), what came of the
// listing, and the failure with its text.
struct Probe {
  std::unique_ptr<Client> client;
  Outcome outcome = Outcome::success;
  std::size_t agent_count = 0;
  std::exception_ptr failure;
  std::string failure_text;
};

void close_quietly(Client* client) noexcept {
  if (!client) return;
  try {
    client->close();
  } catch (...) {
    // Closing is best effort on a way out that already carries a failure.
  }
}

// Builds the client and lists the agents once. Abort and Exit pass through
// after the client is closed; every other failure becomes an outcome.
Probe run_probe(const std::string& api_url, const std::string& api_key) {
  Probe probe;
  try {
    probe.client = std::make_unique<Client>(BaseClientOptions{.api_url = api_url, .api_key = api_key});
  } catch (const Abort&) {
    throw;
  } catch (const Exit&) {
    throw;
  } catch (const std::exception& error) {
    probe.outcome = Outcome::connection_failure;
    probe.failure = std::current_exception();
    probe.failure_text = error.what();
    return probe;
  }
  try {
    probe.agent_count = probe.client->list_agents().size();
  } catch (const Abort&) {
    close_quietly(probe.client.get());
    throw;
  } catch (const Exit&) {
    close_quietly(probe.client.get());
    throw;
  } catch (const std::exception& error) {
    probe.outcome = Outcome::api_failure;
    probe.failure = std::current_exception();
    probe.failure_text = error.what();
  }
  return probe;
}

[[noreturn]] void abort_with(const std::exception_ptr& cause) {
  Abort abort;
  abort.set_cause(cause);
  throw abort;
}

void log_connection_failure(const Probe& probe) {
  base::logging::Logger& logger = module_logger();
  if (!logger.is_enabled_for(base::logging::DEBUG)) return;
  base::logging::Record record;
  record.name = "rovid_uve.cli.commands.common_config";
  record.level = base::logging::DEBUG;
  record.msg = "Unexpected connection error";
  try {
    std::rethrow_exception(probe.failure);
  } catch (const std::exception& error) {
    record.extra["exc_info"] = base::describe(error);
  }
  logger.handle(record);
}

}  // namespace

void render_branding_header(console::Console& console, std::string_view rule_text) {
  const ZIDBranding branding = ZIDBranding::create_from_sdk(sdk_version(), std::string("rovid-uve"));
  console.print("[bold]>_ ORV Labs Quintaro (ZID CLI)[/bold]");
  console.print("");
  console.print(branding.get_welcome_banner());
  console.rule(rule_text, console::Style::parse(PRIMARY));
}

bool check_connection(const std::string& api_url, const std::string& api_key, console::Console& console,
                      const CheckConnectionOptions& options) {
  console.print("");
  console.print("🔌 Testing connection...");
  Probe probe = run_probe(api_url, api_key);
  switch (probe.outcome) {
    case Outcome::success:
      console.print(console::Text("✅ Connection successful! Found " + std::to_string(probe.agent_count) + " agents",
                                  SUCCESS_STYLE));
      break;
    case Outcome::api_failure:
      console.print(
          console::Text("⚠️  Connection established but API call failed: " + probe.failure_text, WARNING_STYLE));
      console.print(console::Text("   You may need to check your API permissions or network access"));
      break;
    case Outcome::connection_failure:
      console.print(console::Text("❌ Connection failed: " + probe.failure_text));
      console.print(console::Text("   Please check your API URL and key"));
      break;
  }
  if (probe.outcome != Outcome::success && options.extra_hint && !options.extra_hint->empty())
    console.print(*options.extra_hint);
  // A failure to close reaches the caller in place of the result.
  if (probe.client) probe.client->close();
  if (probe.outcome == Outcome::success) return true;
  if (options.abort_on_error) abort_with(probe.failure);
  return false;
}

ConnectionCheckResult check_connection_with_reason(const std::string& api_url, const std::string& api_key,
                                                   const ConnectionReasonOptions& options) {
  Probe probe = run_probe(api_url, api_key);
  close_quietly(probe.client.get());
  switch (probe.outcome) {
    case Outcome::success: return {true, ""};
    case Outcome::api_failure:
      if (options.abort_on_error) abort_with(probe.failure);
      return {false, "api_failed: " + probe.failure_text};
    case Outcome::connection_failure:
      log_connection_failure(probe);
      if (options.abort_on_error) abort_with(probe.failure);
      return {false, "connection_failed: " + probe.failure_text};
  }
  return {false, ""};
}

}  // namespace rovid_uve::cli
