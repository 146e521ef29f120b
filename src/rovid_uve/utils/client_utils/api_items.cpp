#include "rovid_uve/utils/client_utils/api_items.hpp"

namespace rovid_uve::client_utils {
namespace {
std::optional<std::vector<std::string>> none_when_empty(std::vector<std::string> ids) {
  if (ids.empty()) return std::nullopt;
  return ids;
}
}  // namespace

std::optional<std::vector<std::string>> extract_ids(const std::optional<std::vector<RefItem>>& items) {
  if (!items || items->empty()) return std::nullopt;
  return none_when_empty(rovid_uve::extract_ids(items));
}

std::optional<std::vector<std::string>> extract_ids(const base::Json& items) {
  if (items.is_null() || items.empty()) return std::nullopt;
  return none_when_empty(rovid_uve::extract_ids(items));
}

void add_kwargs_to_payload(base::Json& payload, const base::Json& extra_fields,
                           const std::set<std::string>& excluded_keys) {
  for (const auto& [key, value] : extra_fields.items()) {
    if (!excluded_keys.contains(key)) payload[key] = value;
  }
}

}  // namespace rovid_uve::client_utils
