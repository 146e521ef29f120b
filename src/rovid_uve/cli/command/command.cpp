#include "rovid_uve/cli/command/command.hpp"

#include <algorithm>

#include "rovid_uve/cli/command/help.hpp"

namespace rovid_uve::cli {

Context::Context(const Command& command, std::string info_name, Context* parent,
                 std::shared_ptr<console::IOStreams> io)
    : command_(&command),
      info_name_(std::move(info_name)),
      parent_(parent),
      io_(io ? std::move(io) : parent ? parent->io_ : console::process_io()) {
  if (parent) obj = parent->obj;
}

std::string Context::command_path() const {
  return parent_ ? parent_->command_path() + " " + info_name_ : info_name_;
}

ContextObject& Context::ensure_object() {
  if (!obj) obj = std::make_shared<ContextObject>();
  return *obj;
}

std::string Context::get_help() const {
  return format_help(*this, help_width(io_->terminal_width(console::Stream::out)));
}

std::string Context::get_usage() const { return format_usage(*this); }

const Command* Command::find_subcommand(std::string_view wanted) const {
  for (const auto& sub : subcommands)
    if (sub->name == wanted) return sub.get();
  return nullptr;
}

void Command::add_subcommand(std::shared_ptr<const Command> command) {
  is_group = true;
  const auto same = std::find_if(subcommands.begin(), subcommands.end(),
                                 [&](const auto& sub) { return sub->name == command->name; });
  if (same != subcommands.end()) {
    *same = std::move(command);
  } else {
    subcommands.push_back(std::move(command));
  }
}

}  // namespace rovid_uve::cli
