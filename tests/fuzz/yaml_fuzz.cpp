// YAML reading (base::yaml_loads) and writing over arbitrary text.
//
// Promises checked:
//   - text that does not load fails with YAMLError, or with the ValueError,
//     KeyError, IndexError or AttributeError of an impossible typed value,
//     and nothing else;
//   - a loaded value written with yaml_dumps (plain, with another indent,
//     and with every top-level text allowed as a literal block) loads back
//     as the same value (values of more than 20,000 nodes, which aliases
//     allow in a few hundred bytes, are only read).
#include <string>

#include "base/json.hpp"
#include "base/yaml.hpp"
#include "fuzz_support.hpp"

namespace {

void check_round_trip(const base::Json& value, const base::YamlDumpOptions& options) {
  const std::string text = base::yaml_dumps(value, options);
  base::Json again;
  try {
    again = base::yaml_loads(text);
  } catch (const base::Exception& e) {
    fuzz::fail("written YAML does not load back", std::string(e.what()) + "\n" + text);
  }
  // Compared by their JSON text, so that NaN equals itself.
  FUZZ_CHECK(base::dumps(again) == base::dumps(value), base::dumps(value) + "\n" + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::Json value;
  try {
    value = base::yaml_loads(fuzz::as_text(data, size), "fuzz.yaml");
  } catch (const base::YAMLError&) {
    return 0;
  } catch (const base::ValueError&) {
    return 0;
  } catch (const base::LookupError&) {  // KeyError, IndexError
    return 0;
  } catch (const base::AttributeError&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::fail(std::string("yaml_loads raised ") + typeid(e).name(), e.what());
  }

  if (fuzz::larger_than(value, 20000)) return 0;
  check_round_trip(value, {});
  check_round_trip(value, {.indent = 4});
  base::YamlDumpOptions literal;
  if (value.is_object()) {
    for (const auto& item : value.items()) {
      if (item.value().is_string() && item.key().find_first_of("/~") == std::string::npos) {
        literal.literal_paths.push_back("/" + item.key());
      }
    }
  }
  check_round_trip(value, literal);
  return 0;
}
