#include "rovid_uve/utils/client_utils/streaming_errors.hpp"
#include "rovid_uve/utils/client_utils/detail/streaming_errors_internal.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/errors.hpp"
#include "base/interrupt.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/errors.hpp"
#include "rovid_uve/exceptions.hpp"

namespace rovid_uve {
namespace {

base::logging::Logger& logger() {
  static auto& log = base::logging::get_logger(kClientUtilsLogger);
  return log;
}

// The unqualified class name of any exception.
std::string type_name_of(const std::exception& e) {
  if (dynamic_cast<const base::Exception*>(&e)) return std::string(base::type_name_of(e));
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
  return name;
}

[[noreturn]] void raise_timeout(const std::exception_ptr& e, const base::Json& timeout_seconds,
                                const std::optional<std::string>& agent_name) {
  AgentTimeoutError error(base::py_truthy(timeout_seconds) ? timeout_seconds : base::Json(kDefaultStreamTimeoutSeconds),
                          agent_name);
  error.set_cause(e);
  throw error;
}

}  // namespace

void _handle_streaming_error(std::exception_ptr e, const base::Json& timeout_seconds,
                             const std::optional<std::string>& agent_name) {
  auto& log = logger();
  try {
    std::rethrow_exception(e);
  } catch (const base::BaseInterruption&) {
    // Ctrl+C and cancellations are no stream failures: nothing to report.
  } catch (const http::ReadTimeout& error) {
    log.error(std::string("Read timeout during streaming: ") + error.what());
    log.error("This usually indicates the backend is taking too long to respond");
    log.error("Consider increasing the timeout value or checking backend performance");
    raise_timeout(e, timeout_seconds, agent_name);
  } catch (const http::TimeoutException& error) {
    log.error(std::string("General timeout during streaming: ") + error.what());
    raise_timeout(e, timeout_seconds, agent_name);
  } catch (const http::StreamClosed& error) {
    log.error(std::string("Stream closed unexpectedly during streaming: ") + error.what());
    log.error("This may indicate a backend issue or network problem");
    log.error("The response stream was closed before all data could be read");
  } catch (const http::ConnectError& error) {
    log.error(std::string("Connection error during streaming: ") + error.what());
    log.error("Check your network connection and backend availability");
  } catch (const std::exception& error) {
    log.error(std::string("Unexpected error during streaming: ") + error.what());
    log.error("Error type: " + type_name_of(error));
  } catch (...) {
    log.error("Unexpected error during streaming: ");
    log.error("Error type: unknown");
  }
  std::rethrow_exception(e);
}

}  // namespace rovid_uve
