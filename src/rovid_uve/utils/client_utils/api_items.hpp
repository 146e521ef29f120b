// API items into handles, and request-body helpers the REST clients share.
//
//   auto agents = client_utils::create_model_instances<Agent>(items, client);
//   auto ids = client_utils::extract_ids(refs);          // nothing when empty
//   client_utils::add_kwargs_to_payload(body, extra, {"name"});
//
// These live in rovid_uve::client_utils because extract_ids and
// find_by_name also name the general reference helpers of resource_refs,
// which these wrap.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve::client_utils {

// The record class a handle class is built from, by the handle class itself:
// Agent -> AgentResponse, Tool -> ToolResponse, MCP -> MCPResponse. The
// handle modules specialise it beside their class:
//
//   template <> struct client_utils::ResponseRecordOf<Agent> { using type = AgentResponse; };
//
// A class without a specialisation (a class derived from Agent included)
// is not in the table.
template <class Handle>
struct ResponseRecordOf {};

// The table's keys and record class names, in order.
inline constexpr std::pair<std::string_view, std::string_view> kResponseRecordTable[] = {
    {"Agent", "AgentResponse"}, {"Tool", "ToolResponse"}, {"MCP", "MCPResponse"}};

namespace detail {
template <class Handle>
concept InRecordTable = requires { typename ResponseRecordOf<Handle>::type; };

template <class Handle, class Client>
concept BuiltFromResponse = InRecordTable<Handle> && requires(const base::Json& item, const Client& client) {
  Handle::from_response(ResponseRecordOf<Handle>::type::from_json(item), client);
};

// A class built from an item's entries as named fields: its from_json when
// it has one, else its constructor from the item.
template <class T>
T construct_from_item(const base::Json& item) {
  if constexpr (requires { T::from_json(item); }) {
    return T::from_json(item);
  } else {
    return T(item);
  }
}
}  // namespace detail

// One handle per API item of `data` (a JSON array, or null), in order,
// bound to `client`. A handle class in the record table is built with
// Handle::from_response(Record::from_json(item), client); any other class
// is constructed from the item and bound with _set_client(client), and the
// list holds what _set_client returns. A rejected item fails the whole call.
template <class Handle, class Client>
auto create_model_instances(const base::Json& data, const Client& client) {
  if constexpr (detail::BuiltFromResponse<Handle, Client>) {
    using Record = typename ResponseRecordOf<Handle>::type;
    using Element = std::decay_t<decltype(Handle::from_response(Record::from_json(data), client))>;
    std::vector<Element> out;
    if (data.is_null() || data.empty()) return out;
    out.reserve(data.size());
    for (const auto& item : data) out.push_back(Handle::from_response(Record::from_json(item), client));
    return out;
  } else {
    using Element = std::decay_t<decltype(std::declval<Handle&>()._set_client(client))>;
    std::vector<Element> out;
    if (data.is_null() || data.empty()) return out;
    out.reserve(data.size());
    for (const auto& item : data) {
      Handle handle = detail::construct_from_item<Handle>(item);
      out.push_back(handle._set_client(client));
    }
    return out;
  }
}

// The general name filter: items whose name contains `name` (letter case
// ignored unless `case_sensitive`); all of them for an empty or null name.
template <class T>
std::vector<T> find_by_name(const std::vector<T>& items, std::optional<std::string_view> name,
                            bool case_sensitive = false) {
  return rovid_uve::find_by_name(items, name, case_sensitive);
}

// One id text per item, or nothing for null or empty input.
std::optional<std::vector<std::string>> extract_ids(const std::optional<std::vector<RefItem>>& items);
std::optional<std::vector<std::string>> extract_ids(const base::Json& items);

// Copies every entry of `extra_fields` (an object: the caller's further named
// arguments) whose key is not excluded into `payload`, in order, replacing
// entries of the same key; null values too.
void add_kwargs_to_payload(base::Json& payload, const base::Json& extra_fields,
                           const std::set<std::string>& excluded_keys);

}  // namespace rovid_uve::client_utils
