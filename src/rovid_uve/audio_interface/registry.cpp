#include "rovid_uve/audio_interface/registry.hpp"

#include <map>
#include <mutex>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, AudioSessionFactory> factories;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string key_of(std::string_view name) { return pytext::lower(pytext::strip(name)); }

std::optional<AudioSessionFactory> find(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.factories.find(key_of(name));
  if (it == r.factories.end()) return std::nullopt;
  return it->second;
}

}  // namespace

void register_audio_implementation(std::string name, AudioSessionFactory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[key_of(name)] = std::move(factory);
}

std::vector<std::string> audio_implementations() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, factory] : r.factories) names.push_back(name);
  return names;
}

std::unique_ptr<AudioSession> create_audio_session(const AudioSessionArgs& args,
                                                   const AudioImplementation& implementation) {
  if (const auto* factory = std::get_if<AudioSessionFactory>(&implementation)) return (*factory)(args);
  std::optional<std::string> name;
  if (const auto* text = std::get_if<std::string>(&implementation)) {
    name = *text;
  } else if (args.config.is_object()) {
    const auto provider = args.config.find("provider");
    if (provider != args.config.end() && provider->is_string() && find(provider->get<std::string>())) {
      name = provider->get<std::string>();
    }
  }
  if (!name) {
    throw base::ValueError(
        "Audio implementation must be specified (e.g. implementation='livekit'). No default is provided to ensure "
        "explicit transport selection.");
  }
  const auto factory = find(*name);
  if (!factory) {
    std::string available;
    for (const auto& known : audio_implementations()) available += (available.empty() ? "" : ", ") + known;
    throw base::ValueError("Unknown audio implementation " + base::py_repr(base::Json(*name)) +
                           ". Available: " + available);
  }
  return (*factory)(args);
}

}  // namespace rovid_uve
