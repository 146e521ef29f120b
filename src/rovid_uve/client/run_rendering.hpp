// Drives the events of one streamed run through a renderer. Every agent
// client makes one when it is built; the run operations use it.
#pragma once

namespace base::logging {
class Logger;
}

namespace rovid_uve {

class AgentRunRenderingManager {
 public:
  // Keeps `logger`; without one it logs to "rovid_uve.client.run_rendering".
  explicit AgentRunRenderingManager(base::logging::Logger* logger = nullptr);

  base::logging::Logger& logger() const noexcept { return *logger_; }

 private:
  base::logging::Logger* logger_;
};

}  // namespace rovid_uve
