// Turning tool and agent references into platform ids.
//
//   auto ids = ResourceValidator::extract_tool_ids({"web-search", tool_handle, uuid_text}, client.tools);
//   ResourceValidator::validate_agents_exist(ids, agent_client);
//   ResourceValidator::is_reserved_name("research-agent");   // true
//
// A reference is a text (UUID text is an id, used exactly as written; any
// other text, "" included, is a name), a UUID value (its canonical form), or
// a resource object (ObjectView) whose `id` is used when not null, else whose
// `name` is looked up. Anything else, a plain mapping included, is an invalid
// reference. A name is looked up through the client's find operation: one
// record gives its id, several are ambiguous, none is not found.
//
// The client is any object with find_tools(name) / get_tool_by_id(id) (tool
// side) or find_agents(name) / get_agent_by_id(id) (agent side) whose find
// returns records with an `id`: ToolClient, AgentClient, the facade. An
// implementation of ToolLookup / AgentLookup may be passed instead.
//
// The validator sends nothing itself and keeps nothing between calls. A
// subclass may override the per-reference steps; the list operations,
// called as ResourceValidator::extract_tool_ids<MyValidator>(...), then use
// them (one fresh validator per item).
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

// A UUID value, kept in its canonical form (lower-case hexadecimal digits
// in groups of 8, 4, 4, 4 and 12 joined by hyphens).
class UuidValue {
 public:
  // Any text form a standard UUID parser accepts; ValueError
  // "badly formed hexadecimal UUID string" otherwise.
  static UuidValue parse(std::string_view text);
  const std::string& str() const noexcept { return canonical_; }
  friend bool operator==(const UuidValue&, const UuidValue&) = default;

 private:
  explicit UuidValue(std::string canonical) : canonical_(std::move(canonical)) {}
  std::string canonical_;
};

// One item of a reference list.
class ResourceReference {
 public:
  ResourceReference(const char* text) : value_(std::string(text)) {}  // NOLINT: implicit by design
  ResourceReference(std::string text) : value_(std::move(text)) {}    // NOLINT
  ResourceReference(UuidValue uuid) : value_(std::move(uuid)) {}      // NOLINT
  template <class T>
    requires std::is_base_of_v<ObjectView, T>
  ResourceReference(std::shared_ptr<T> object) : value_(ObjectPtr(std::move(object))) {}  // NOLINT
  // A dynamic value: a text is a text; any other value (a mapping, a
  // number) is an object without id or name fields.
  explicit ResourceReference(base::Json value);

  const std::variant<std::string, UuidValue, ObjectPtr, base::Json>& value() const noexcept { return value_; }

  // The text form used in messages: the text, the canonical UUID, the
  // object's repr, or the value's text form.
  std::string text_form() const;

 private:
  std::variant<std::string, UuidValue, ObjectPtr, base::Json> value_;
};

// What the tool side needs of a client.
class ToolLookup {
 public:
  virtual ~ToolLookup() = default;
  // The ids (text forms) of the records find_tools returns for `name`, in order.
  virtual std::vector<std::string> find_tool_ids(const std::string& name) = 0;
  // Throws NotFoundError when nothing has the id.
  virtual void get_tool_by_id(const std::string& tool_id) = 0;
};

// What the agent side needs of a client.
class AgentLookup {
 public:
  virtual ~AgentLookup() = default;
  virtual std::vector<std::string> find_agent_ids(const std::string& name) = 0;
  virtual void get_agent_by_id(const std::string& agent_id) = 0;
};

namespace validators_detail {

// The text form of a record's id: the text, "None" for none.
template <class Record>
std::string record_id_text(const Record& record) {
  if constexpr (requires { record.id.has_value(); }) {
    return record.id ? std::string(*record.id) : std::string("None");
  } else if constexpr (requires { record.id(); }) {
    const auto& id = record.id();
    if constexpr (requires { id.has_value(); }) {
      return id ? std::string(*id) : std::string("None");
    } else {
      return std::string(id);
    }
  } else {
    return std::string(record.id);
  }
}

template <class Client>
class ToolLookupOf final : public ToolLookup {
 public:
  explicit ToolLookupOf(Client& client) : client_(client) {}
  std::vector<std::string> find_tool_ids(const std::string& name) override {
    std::vector<std::string> ids;
    for (const auto& record : client_.find_tools(name)) ids.push_back(record_id_text(record));
    return ids;
  }
  void get_tool_by_id(const std::string& tool_id) override { (void)client_.get_tool_by_id(tool_id); }

 private:
  Client& client_;
};

template <class Client>
class AgentLookupOf final : public AgentLookup {
 public:
  explicit AgentLookupOf(Client& client) : client_(client) {}
  std::vector<std::string> find_agent_ids(const std::string& name) override {
    std::vector<std::string> ids;
    for (const auto& record : client_.find_agents(name)) ids.push_back(record_id_text(record));
    return ids;
  }
  void get_agent_by_id(const std::string& agent_id) override { (void)client_.get_agent_by_id(agent_id); }

 private:
  Client& client_;
};

template <class Client>
decltype(auto) tool_lookup(Client& client) {
  if constexpr (std::is_base_of_v<ToolLookup, Client>) {
    return static_cast<ToolLookup&>(client);
  } else {
    return ToolLookupOf<Client>(client);
  }
}

template <class Client>
decltype(auto) agent_lookup(Client& client) {
  if constexpr (std::is_base_of_v<AgentLookup, Client>) {
    return static_cast<AgentLookup&>(client);
  } else {
    return AgentLookupOf<Client>(client);
  }
}

// How an item is named in the list operations' message.
std::string display_name(const ResourceReference& item);

// "Failed to resolve <side> name '<display>' to ID: <error text>", with the
// error in flight as its cause.
[[noreturn]] void raise_resolution_failure(std::string_view side, const ResourceReference& item);

// "<Side> not found: <id>", with the NotFoundError in flight as its cause.
[[noreturn]] void raise_missing_id(std::string_view side_title, const std::string& id);

}  // namespace validators_detail

class ResourceValidator {
 public:
  static constexpr std::string_view doc = "Validates and resolves resource references.";

  virtual ~ResourceValidator() = default;

  // The reserved agent names; callers may change the set.
  inline static std::set<std::string> RESERVED_NAMES = {"aws-pricing-filter-generator-agent", "research-agent",
                                                        "github-agent"};

  // Exact, case-sensitive membership of V::RESERVED_NAMES.
  template <class V = ResourceValidator>
  static bool is_reserved_name(const std::string& name) {
    return V::RESERVED_NAMES.contains(name);
  }

  // One id per reference, in order, duplicates kept. The first reference
  // that fails ends the call with ValidationError "Failed to resolve tool
  // name '<display name>' to ID: <error>" (the error as its cause).
  template <class V = ResourceValidator, class Client>
  static std::vector<std::string> extract_tool_ids(const std::vector<ResourceReference>& tools, Client& client) {
    static_assert(std::is_base_of_v<ResourceValidator, V>);
    decltype(auto) lookup = validators_detail::tool_lookup(client);
    std::vector<std::string> ids;
    for (const auto& item : tools) {
      try {
        V validator;
        ids.push_back(static_cast<ResourceValidator&>(validator).process_single_tool(item, lookup));
      } catch (...) {
        validators_detail::raise_resolution_failure("tool", item);
      }
    }
    return ids;
  }

  template <class V = ResourceValidator, class Client>
  static std::vector<std::string> extract_agent_ids(const std::vector<ResourceReference>& agents, Client& client) {
    static_assert(std::is_base_of_v<ResourceValidator, V>);
    decltype(auto) lookup = validators_detail::agent_lookup(client);
    std::vector<std::string> ids;
    for (const auto& item : agents) {
      try {
        V validator;
        ids.push_back(static_cast<ResourceValidator&>(validator).process_single_agent(item, lookup));
      } catch (...) {
        validators_detail::raise_resolution_failure("agent", item);
      }
    }
    return ids;
  }

  // Fetches every id; a NotFoundError becomes ValidationError "Tool not
  // found: <id>" (cause: that error); any other error passes unchanged.
  template <class Client>
  static void validate_tools_exist(const std::vector<std::string>& tool_ids, Client& client) {
    decltype(auto) lookup = validators_detail::tool_lookup(client);
    for (const auto& id : tool_ids) {
      try {
        lookup.get_tool_by_id(id);
      } catch (const NotFoundError&) {
        validators_detail::raise_missing_id("Tool", id);
      }
    }
  }

  template <class Client>
  static void validate_agents_exist(const std::vector<std::string>& agent_ids, Client& client) {
    decltype(auto) lookup = validators_detail::agent_lookup(client);
    for (const auto& id : agent_ids) {
      try {
        lookup.get_agent_by_id(id);
      } catch (const NotFoundError&) {
        validators_detail::raise_missing_id("Agent", id);
      }
    }
  }

  // True when the standard UUID parser accepts the text.
  static bool is_uuid_string(std::string_view value) noexcept;

  // --- per-reference steps (a subclass may replace them) ---------------------
  // A text goes to the text step, anything else to the object step.
  virtual std::string process_single_tool(const ResourceReference& item, ToolLookup& client);
  // UUID text as it is; any other text looked up as a name.
  virtual std::string process_tool_string(const std::string& text, ToolLookup& client);
  // `id` when not null; else a UUID value's canonical form; else `name`
  // when not null, looked up; else ValidationError "Invalid tool reference:
  // <text form> - must have 'id' or 'name' attribute".
  virtual std::string process_tool_object(const ResourceReference& item, ToolLookup& client);
  // One record: its id; several: AmbiguousResourceError "Multiple tools
  // found with name '<name>': ['<id>', ...]"; none: NotFoundError "Tool not
  // found: <name>".
  virtual std::string resolve_tool_by_name(const std::string& tool_name, ToolLookup& client);
  virtual std::string resolve_tool_by_name_attribute(const ResourceReference& item, ToolLookup& client);

  virtual std::string process_single_agent(const ResourceReference& item, AgentLookup& client);
  virtual std::string process_agent_string(const std::string& text, AgentLookup& client);
  virtual std::string process_agent_object(const ResourceReference& item, AgentLookup& client);
  virtual std::string resolve_agent_by_name(const std::string& agent_name, AgentLookup& client);
  virtual std::string resolve_agent_by_name_attribute(const ResourceReference& item, AgentLookup& client);
};

}  // namespace rovid_uve
