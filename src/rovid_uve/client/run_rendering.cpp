#include "rovid_uve/client/run_rendering.hpp"

#include "base/logging.hpp"

namespace rovid_uve {

AgentRunRenderingManager::AgentRunRenderingManager(base::logging::Logger* logger)
    : logger_(logger != nullptr ? logger : &base::logging::get_logger("rovid_uve.client.run_rendering")) {}

}  // namespace rovid_uve
