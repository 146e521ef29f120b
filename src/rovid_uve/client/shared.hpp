// What a sub-client receives from its parent: the parent itself, its base
// URL, API key and time-out. Handed to a client constructor, it makes the
// sub-client adopt the parent's configuration and HTTP session instead of
// reading the environment and opening a session of its own.
#pragma once

#include "rovid_uve/client/base.hpp"

namespace rovid_uve {

// A new record on every call, with the parent's values as they are now.
BaseClientOptions build_shared_config(const BaseClient& client);

}  // namespace rovid_uve
