// The command layer above the argument tokeniser: what a command is (its
// name, help, options, arguments, subcommands and handler), the context it
// runs in, and a typed builder that binds options to the fields of the
// command's parameter struct.
//
//   struct ListParams { std::string view = "rich"; bool all = false; };
//   auto list = CommandBuilder<ListParams>("list", "List things.")
//       .option({"--view"}, &ListParams::view, {.help = "Output view", .choices = {"rich", "json"}})
//       .flag({"--all"}, &ListParams::all, {.help = "Show all"})
//       .handler([](Context& ctx, ListParams& p) { ... })
//       .build();
//
// The struct's member initialisers are the defaults. Options are parsed by
// run_command() (run.hpp); the help text is laid out by help.hpp.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "console/io.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/command/object.hpp"

namespace rovid_uve::cli {

struct Command;

// One parsed parameter: not given (monostate), a flag, a number, a text or
// the texts of a repeated option or a variadic argument.
using ParamValue = std::variant<std::monostate, bool, long long, double, std::string,
                                std::vector<std::string>>;

enum class ParamType { text, integer, floating, choice, flag };

// The context of one command of an invocation: the command, its parent's
// context, the shared command context object and the streams.
class Context {
 public:
  Context(const Command& command, std::string info_name, Context* parent = nullptr,
          std::shared_ptr<console::IOStreams> io = nullptr);

  const Command& command() const { return *command_; }
  Context* parent() const { return parent_; }
  const std::string& info_name() const { return info_name_; }
  // "zid agents list": the names from the root down.
  std::string command_path() const;
  console::IOStreams& io() const { return *io_; }
  const std::shared_ptr<console::IOStreams>& io_ptr() const { return io_; }

  // The command context object; children share their parent's.
  std::shared_ptr<ContextObject> obj;
  // Creates an empty object when there is none.
  ContextObject& ensure_object();

  // The subcommand about to run after this command's handler, if any.
  std::optional<std::string> invoked_subcommand;
  // Completion mode: commands record their options but must not act.
  bool resilient_parsing = false;

  // The command's formatted help, and its usage line.
  std::string get_help() const;
  std::string get_usage() const;

  [[noreturn]] void exit(int code = 0) const { throw Exit(code); }
  [[noreturn]] void fail(std::string message) const { throw UsageError(std::move(message), this); }

 private:
  const Command* command_;
  std::string info_name_;
  Context* parent_;
  std::shared_ptr<console::IOStreams> io_;
};

using ParamCallback = std::function<void(Context&, const ParamValue&)>;

// How an option shows and behaves, as the builder's callers give it.
struct OptionInfo {
  std::string help;
  bool hidden = false;
  std::vector<std::string> choices;          // accepted values, matched exactly
  std::optional<std::string> shown_default;  // appended to the help as "[default: ...]"
  std::string metavar;                       // replaces the type's (TEXT, FLOAT, ...)
  bool required = false;
  // An option whose value may be left out: given alone (no value follows
  // it, or an option does) it yields this text.
  std::optional<std::string> flag_value;
  // Runs while the command's options are processed, before its handler,
  // also when the option was not given (then with monostate).
  ParamCallback callback;
  // Acts as soon as the command line is read, before other options are
  // converted (--version); only when given.
  std::function<void(Context&)> eager;
};

struct ArgumentInfo {
  bool required = true;
  bool variadic = false;  // takes every remaining word
  std::string metavar;    // default: the name in capitals
};

struct OptionSpec {
  std::vector<std::string> names;  // in declaration order: "-o", "--output", "--view"
  ParamType type = ParamType::text;
  bool multiple = false;
  OptionInfo info;
  // Stores a given value into the parameter struct; empty for options that
  // act only through their callback.
  std::function<void(std::any& params, const ParamValue&)> assign;
};

struct ArgumentSpec {
  std::string name;
  ParamType type = ParamType::text;
  ArgumentInfo info;
  std::function<void(std::any& params, const ParamValue&)> assign;
};

struct Command {
  std::string name;
  std::string help;  // "\b" alone on a line keeps the next paragraph's line breaks
  std::string short_help;  // the first line of help unless set
  bool hidden = false;
  std::vector<OptionSpec> options;
  std::vector<ArgumentSpec> arguments;
  // A group's commands, in the order attached; a later one of the same name
  // replaces the earlier.
  std::vector<std::shared_ptr<const Command>> subcommands;
  bool is_group = false;
  // A group whose handler runs without a subcommand (the root); other groups
  // called bare print their help.
  bool invoke_without_command = false;
  std::function<std::any()> make_params;
  std::function<void(Context&, std::any& params)> handler;

  const Command* find_subcommand(std::string_view name) const;
  void add_subcommand(std::shared_ptr<const Command> command);
};

namespace command_detail {

template <class T> struct field_traits;
template <> struct field_traits<std::string> { static constexpr ParamType type = ParamType::text; };
template <> struct field_traits<double> { static constexpr ParamType type = ParamType::floating; };
template <> struct field_traits<long long> { static constexpr ParamType type = ParamType::integer; };
template <> struct field_traits<int> { static constexpr ParamType type = ParamType::integer; };
template <class T> struct field_traits<std::optional<T>> : field_traits<T> {};

template <class T>
void store(T& field, const ParamValue& value) {
  if constexpr (requires { typename T::value_type; field.has_value(); }) {
    typename T::value_type inner{};
    store(inner, value);
    field = std::move(inner);
  } else if constexpr (std::is_same_v<T, std::string>) {
    field = std::get<std::string>(value);
  } else if constexpr (std::is_same_v<T, double>) {
    field = std::get<double>(value);
  } else {
    field = static_cast<T>(std::get<long long>(value));
  }
}

}  // namespace command_detail

template <class P>
class CommandBuilder {
 public:
  CommandBuilder(std::string name, std::string help) : command_(std::make_shared<Command>()) {
    command_->name = std::move(name);
    command_->help = std::move(help);
    command_->make_params = [] { return std::any(P{}); };
  }

  // An option with a value, stored into `field` when given.
  template <class T>
  CommandBuilder& option(std::vector<std::string> names, T P::*field, OptionInfo info) {
    OptionSpec spec{std::move(names), command_detail::field_traits<T>::type, false, std::move(info), {}};
    if (!spec.info.choices.empty()) spec.type = ParamType::choice;
    spec.assign = [field](std::any& params, const ParamValue& value) {
      command_detail::store(std::any_cast<P&>(params).*field, value);
    };
    command_->options.push_back(std::move(spec));
    return *this;
  }

  // A repeatable option; every value given, in order.
  CommandBuilder& multiple(std::vector<std::string> names, std::vector<std::string> P::*field,
                           OptionInfo info) {
    OptionSpec spec{std::move(names), ParamType::text, true, std::move(info), {}};
    spec.assign = [field](std::any& params, const ParamValue& value) {
      std::any_cast<P&>(params).*field = std::get<std::vector<std::string>>(value);
    };
    command_->options.push_back(std::move(spec));
    return *this;
  }

  // A flag: true when given.
  CommandBuilder& flag(std::vector<std::string> names, bool P::*field, OptionInfo info) {
    OptionSpec spec{std::move(names), ParamType::flag, false, std::move(info), {}};
    spec.assign = [field](std::any& params, const ParamValue& value) {
      std::any_cast<P&>(params).*field = std::get<bool>(value);
    };
    command_->options.push_back(std::move(spec));
    return *this;
  }

  // An option stored nowhere; it acts through its callback or eager action.
  CommandBuilder& action(std::vector<std::string> names, ParamType type, OptionInfo info) {
    command_->options.push_back(OptionSpec{std::move(names), type, false, std::move(info), {}});
    return *this;
  }

  template <class T>
  CommandBuilder& argument(std::string name, T P::*field, ArgumentInfo info = {}) {
    ArgumentSpec spec{std::move(name), ParamType::text, std::move(info), {}};
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      spec.info.variadic = true;
      spec.assign = [field](std::any& params, const ParamValue& value) {
        std::any_cast<P&>(params).*field = std::get<std::vector<std::string>>(value);
      };
    } else {
      spec.type = command_detail::field_traits<T>::type;
      spec.assign = [field](std::any& params, const ParamValue& value) {
        command_detail::store(std::any_cast<P&>(params).*field, value);
      };
    }
    command_->arguments.push_back(std::move(spec));
    return *this;
  }

  CommandBuilder& group(bool invoke_without_command = false) {
    command_->is_group = true;
    command_->invoke_without_command = invoke_without_command;
    return *this;
  }
  CommandBuilder& subcommand(std::shared_ptr<const Command> command) {
    command_->is_group = true;
    command_->add_subcommand(std::move(command));
    return *this;
  }
  CommandBuilder& hidden(bool value = true) {
    command_->hidden = value;
    return *this;
  }
  CommandBuilder& short_help(std::string text) {
    command_->short_help = std::move(text);
    return *this;
  }
  CommandBuilder& handler(std::function<void(Context&, P&)> run) {
    command_->handler = [run = std::move(run)](Context& ctx, std::any& params) {
      run(ctx, std::any_cast<P&>(params));
    };
    return *this;
  }

  // The command spec, for adding options shared by many commands.
  Command& spec() { return *command_; }
  std::shared_ptr<Command> build() { return command_; }

 private:
  std::shared_ptr<Command> command_;
};

}  // namespace rovid_uve::cli
