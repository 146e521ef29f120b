// A program that runs one hosted agent run on its terminal, as a command
// shows it: the default renderer on the process's console with the Ctrl+T
// transcript toggle attached. The pseudo-terminal tests drive it.
//
//   run_agent_helper <api-url>
//
// Prints "RESULT: <final text>" and exits 0 when the run ends, exits 130
// after Ctrl+C and 1 after any other failure.
#include <exception>
#include <memory>
#include <string>

#include "base/interrupt.hpp"
#include "console/io.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto io = console::IOStreams::system();
  try {
    rovid_uve::AgentClient client({.api_url = std::string(argv[1]), .api_key = "k", .load_env = false});
    std::shared_ptr<rovid_uve::RichStreamRenderer> renderer = rovid_uve::make_default_renderer();
    renderer->transcript_controller =
        std::make_shared<rovid_uve::TranscriptToggleController>(rovid_uve::TranscriptToggleOptions{.enabled = true});
    const auto output =
        client.run_agent("a1", "Summarise the report.", {.renderer = rovid_uve::RendererSpec(renderer)});
    io->out() << "RESULT: " << std::get<std::string>(output) << std::endl;
    return 0;
  } catch (const base::KeyboardInterrupt&) {
    io->out() << "INTERRUPTED" << std::endl;
    return 130;
  } catch (const std::exception& e) {
    io->err() << "FAILED: " << e.what() << std::endl;
    return 1;
  }
}
