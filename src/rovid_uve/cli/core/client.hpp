// The one way a command obtains its API client.
//
// Credentials come from the command context's "api_url", "api_key" and
// "account_name" (resolve_credentials: explicit values, else the named or
// active account; never the credential environment variables). The
// time-out is the context's "timeout", else ZID_TIMEOUT (unset, empty, "0"
// or not a number: not given), else the configuration file's "timeout",
// else 30 seconds; a time-out of zero from any source is 30 seconds.
//
//   std::unique_ptr<Client> client = get_client(&ctx);
#pragma once

#include <memory>

#include "rovid_uve/cli/command/command.hpp"
#include "rovid_uve/client/main.hpp"

namespace rovid_uve::cli {

// A new client, owned by the caller. CommandError "Missing api_url/api_key.
// Run `zid accounts add` to add an account profile." (`/login` inside the
// palette) when no URL or key is known; the resolver's errors pass through.
// A time-out that is not a number throws ValueError.
std::unique_ptr<Client> get_client(const Context* ctx);

}  // namespace rovid_uve::cli
