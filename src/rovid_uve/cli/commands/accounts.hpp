// The `zid accounts` command group: the named account profiles (an API base
// URL and an API key each) that every other command takes its credentials
// from.
//
//   zid accounts list [--json]
//   zid accounts show NAME [--json]
//   zid accounts add NAME [--url URL] [--key [KEY|-]] [--yes]
//   zid accounts edit NAME [--url URL] [--key [KEY|-]]
//   zid accounts use NAME
//   zid accounts rename CURRENT_NAME NEW_NAME [--yes]
//   zid accounts remove NAME [--yes]
//
// Every message and table goes through the module's console on standard
// output, error messages included; `--json` output is written to standard
// output as plain text. A refusal prints its message and ends with Abort
// (status 1). API keys are only ever shown masked; a key is best piped in
// (`--key` alone, or `--key -`, reads standard input) rather than given on
// the command line.
//
// The profiles live in the account store (account_store.hpp), which writes
// the configuration file atomically under its lock: a command that fails
// leaves the file as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli::commands::accounts {

struct ListAccountsParams {
  bool output_json = false;
};

struct ShowAccountParams {
  std::string name;
  bool output_json = false;
};

struct AddAccountParams {
  std::string name;
  std::optional<std::string> url;
  // "-" (also for a bare --key) reads the key from standard input.
  std::optional<std::string> api_key_input;
  bool overwrite = false;
};

struct EditAccountParams {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> api_key_input;
};

struct UseAccountParams {
  std::string name;
};

struct RenameAccountParams {
  std::string current_name;
  std::string new_name;
  bool overwrite = false;
};

struct RemoveAccountParams {
  std::string name;
  bool force = false;
};

// The group "accounts" with its seven commands attached in this order:
// list, show, add, edit, use, rename, remove. Built once.
const std::shared_ptr<const Command>& accounts_group();

// The commands' handlers.
void list_accounts(Context& ctx, const ListAccountsParams& params);
void show_account(Context& ctx, const ShowAccountParams& params);
void add_account(Context& ctx, const AddAccountParams& params);
void edit_account(Context& ctx, const EditAccountParams& params);
void use_account(Context& ctx, const UseAccountParams& params);
void rename_account(Context& ctx, const RenameAccountParams& params);
void remove_account(Context& ctx, const RemoveAccountParams& params);

}  // namespace rovid_uve::cli::commands::accounts
