// Reading the id a reference item names.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through resource_refs.hpp.
#pragma once

#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

// The id an item names. A text as it stands; an object's `id` attribute or a
// mapping's "id" entry as text. Otherwise null with `skip_missing`, else the
// item's text form.
std::optional<std::string> _extract_id_from_item(const RefItem& item, bool skip_missing = false);

}  // namespace rovid_uve
