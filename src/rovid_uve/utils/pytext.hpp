// The SDK's name for the Python-style text rules of base/pytext.hpp
// (white-space trimming, Unicode lower-casing and title case, code-point
// lengths, the text form of a dynamic value): rovid_uve::pytext::strip and
// the rest are base::pytext's functions.
#pragma once

#include "base/pytext.hpp"

namespace rovid_uve {
namespace pytext = base::pytext;
}  // namespace rovid_uve
