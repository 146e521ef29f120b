#include "rovid_uve/utils/rendering/renderer/console.hpp"

namespace rovid_uve {

std::string CapturingConsole::get_captured_output() const {
  if (!capture) return {};
  std::string out;
  for (const auto& chunk : captured_output) out += chunk;
  return out;
}

}  // namespace rovid_uve
