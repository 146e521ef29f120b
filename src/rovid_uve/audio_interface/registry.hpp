// Real-time audio sessions for agents: a registry of named implementations.
//
// No media platform ships with the SDK, so the registry starts empty and
// asking for a session names what is available; a program that links an
// implementation registers it under its name ("livekit", say).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve {

class Agent;

// What an implementation builds.
class AudioSession {
 public:
  virtual ~AudioSession() = default;
};

struct AudioSessionArgs {
  base::Json config;  // settings; a mapping may name its "provider"
  const Agent* agent = nullptr;
  std::optional<std::string> instructions;
  base::Json options = base::Json::object();  // further session arguments
};

using AudioSessionFactory = std::function<std::unique_ptr<AudioSession>(const AudioSessionArgs&)>;

// A registered name (trimmed, case ignored), or a factory used directly.
using AudioImplementation = std::variant<std::monostate, std::string, AudioSessionFactory>;

void register_audio_implementation(std::string name, AudioSessionFactory factory);
// The registered names, sorted.
std::vector<std::string> audio_implementations();

// The session the selected implementation builds. Without an
// implementation, a config whose "provider" names a registered one selects
// it. ValueError "Audio implementation must be specified (e.g.
// implementation='livekit'). No default is provided to ensure explicit
// transport selection." when nothing selects one; ValueError "Unknown audio
// implementation '<name>'. Available: <names>" for an unregistered name.
std::unique_ptr<AudioSession> create_audio_session(const AudioSessionArgs& args,
                                                   const AudioImplementation& implementation = {});

}  // namespace rovid_uve
