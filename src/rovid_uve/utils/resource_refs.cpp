#include "rovid_uve/utils/resource_refs.hpp"

#include <string>

namespace rovid_uve {
namespace {

void remove_all(std::string& text, std::string_view what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
    text.erase(pos, what.size());
  }
}

bool is_hex(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_uuid(std::string_view value) noexcept {
  try {
    std::string text(value);
    remove_all(text, "urn:");
    remove_all(text, "uuid:");
    std::size_t first = text.find_first_not_of("{}");
    if (first == std::string::npos) return false;
    std::size_t last = text.find_last_not_of("{}");
    text = text.substr(first, last - first + 1);
    std::size_t digits = 0;
    for (char c : text) {
      if (c == '-') continue;
      if (!is_hex(c)) return false;
      ++digits;
    }
    return digits == 32;
  } catch (...) {
    return false;
  }
}


}  // namespace rovid_uve
