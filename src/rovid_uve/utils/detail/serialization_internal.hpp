// The steps of collecting a resource's attributes for export.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through serialization.hpp.
#pragma once

#include <string_view>
#include <vector>

#include "rovid_uve/utils/serialization.hpp"

namespace rovid_uve {

// Server-side or internal state, never exported.
inline const std::vector<std::string_view> kExcludedAttrs = {"id", "created_at", "updated_at", "_raw_data",
                                                             "_client"};
// Resource operations, never exported.
inline const std::vector<std::string_view> kExcludedNames = {
    "get", "post", "put", "update", "delete", "save", "refresh", "json", "dict", "model_dump"};
// Methods tried, in order, for a resource's own mapping.
inline const std::vector<std::string_view> kPreferredMappers = {"model_dump", "dict", "to_dict"};

std::optional<AttributeMap> _coerce_resource_to_mapping(const ObjectView& resource);
std::vector<std::string> _iter_public_attribute_names(const ObjectView& resource);
Attribute _safe_getattr(const ObjectView& resource, std::string_view name);
bool _should_include_attribute(std::string_view key, const Attribute& value);
base::Json _clean_agent_export_data(const base::Json& agent_data);

}  // namespace rovid_uve
