// Resource-file import over arbitrary file contents. The input's first byte
// picks the file's suffix (.json, .yaml, .yml, .JSON or .txt); the rest is
// the file.
//
// Promises checked:
//   - a file that does not load fails with the documented kinds only
//     (UnicodeDecodeError, JSONDecodeError, YAMLError, the ValueError,
//     KeyError or TypeError of a bad value; ValueError for another suffix);
//   - a loaded definition exported again, as JSON and as YAML, loads back as
//     the same definition (a YAML instruction that is no text is exported in
//     its text form; definitions of more than 20,000 nodes are only read);
//   - inline JSON validation agrees with the JSON file reader;
//   - the import conversions and the merge with command-line values take
//     any loaded definition without failing in a foreign way.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/utils/import_export.hpp"
#include "rovid_uve/utils/serialization.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kSuffixes{".json", ".yaml", ".yml", ".JSON", ".txt"};

fs::path& scratch() {
  static fs::path dir;
  return dir;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The loaded value; nothing when the file is refused in a documented way.
std::optional<base::Json> load(const fs::path& path) {
  try {
    return rovid_uve::load_resource_from_file(path);
  } catch (const base::Exception&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    fuzz::fail(std::string("load_resource_from_file raised ") + typeid(e).name(), e.what());
  }
}

void check_export(const base::Json& data, std::string_view format, const char* file_name) {
  const fs::path path = scratch() / file_name;
  if (!fuzz::accepts([&] { rovid_uve::write_resource_export(path, data, format); })) {
    fuzz::fail("a loaded definition cannot be exported", base::dumps(data));
  }
  std::optional<base::Json> again;
  try {
    again = rovid_uve::load_resource_from_file(path);
  } catch (const std::exception& e) {
    fuzz::fail("an exported definition does not load", std::string(e.what()) + " | " + base::dumps(data));
  }
  base::Json expected = data;
  if (format == "yaml" && expected.is_object() && expected.contains("instruction") &&
      base::py_truthy(expected["instruction"])) {
    expected["instruction"] = base::pytext::text_form(expected["instruction"]);
  }
  FUZZ_CHECK(base::dumps(*again) == base::dumps(expected), std::string(format) + ": " + base::dumps(expected) +
                                                                " | " + base::dumps(*again));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zid-import-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fuzz::fail("cannot make a scratch folder", pattern);
  scratch() = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view suffix = kSuffixes[data[0] % kSuffixes.size()];
  const std::string_view content = fuzz::as_text(data + 1, size - 1);
  const fs::path path = scratch() / ("resource" + std::string(suffix));
  write_file(path, content);

  const std::optional<base::Json> loaded = load(path);
  if (suffix == ".txt") FUZZ_CHECK(!loaded, "a .txt file was loaded");

  if (suffix == ".json" || suffix == ".JSON") {
    // The file reader first decodes UTF-8 and turns CR LF and CR into LF,
    // which changes nothing a JSON reader keeps.
    std::optional<base::Json> inline_value;
    fuzz::accepts([&] { inline_value = rovid_uve::validate_json_string(content); });
    if (fuzz::accepts([&] { base::pytext::check_utf8(content); })) {
      FUZZ_CHECK(inline_value.has_value() == loaded.has_value(), std::string(content));
      if (loaded) FUZZ_CHECK(base::dumps(*inline_value) == base::dumps(*loaded), std::string(content));
    }
  }
  if (!loaded || fuzz::larger_than(*loaded, 20000)) return 0;

  check_export(*loaded, "json", "export.json");
  check_export(*loaded, "yaml", "export.yaml");

  fuzz::accepts([&] { rovid_uve::convert_export_to_import_format(*loaded); });
  fuzz::accepts([&] { rovid_uve::flatten_relationships_for_import(*loaded); });
  fuzz::accepts([&] { rovid_uve::merge_import_with_cli_args(*loaded, *loaded); });
  fuzz::accepts([&] { rovid_uve::merge_import_with_cli_args(*loaded, base::Json::object()); });
  fuzz::accepts([&] { rovid_uve::strip_empty_fields(*loaded); });
  return 0;
}
