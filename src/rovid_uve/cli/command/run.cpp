#include "rovid_uve/cli/command/run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <ostream>

#include <CLI/CLI.hpp>

#include "rovid_uve/cli/command/help.hpp"

namespace rovid_uve::cli {

namespace {

// One command of the tree with the tokeniser's view of it.
struct Node {
  const Command* command = nullptr;
  CLI::App* app = nullptr;
  std::vector<CLI::Option*> options;    // one per OptionSpec
  std::vector<CLI::Option*> arguments;  // one per ArgumentSpec
  std::vector<std::unique_ptr<Node>> children;

  const Node* child_for(const CLI::App* sub) const {
    for (const auto& child : children)
      if (child->app == sub) return child.get();
    return nullptr;
  }
};

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

void build(Node& node, CLI::App& app, const Command& command) {
  node.command = &command;
  node.app = &app;
  app.set_help_flag("--help");
  app.allow_extras();
  for (const auto& option : command.options) {
    CLI::Option* opt = nullptr;
    if (option.type == ParamType::flag) {
      opt = app.add_flag(join_names(option.names));
    } else if (option.info.flag_value) {
      // "--key{-}": the text a bare "--key" stands for; a following word
      // that is not an option is its value.
      std::vector<std::string> names;
      for (const auto& name : option.names) names.push_back(name + "{" + *option.info.flag_value + "}");
      opt = app.add_flag(join_names(names));
      opt->expected(0, 1);
    } else {
      opt = app.add_option(join_names(option.names));
    }
    if (option.type == ParamType::flag) {
      opt->disable_flag_override();  // "--flag=value" is refused, not read as on or off
    } else {
      opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    node.options.push_back(opt);
  }
  for (const auto& argument : command.arguments) {
    CLI::Option* opt = app.add_option(argument.name);
    if (argument.info.variadic) opt->expected(0, CLI::detail::expected_max_vector_size);
    node.arguments.push_back(opt);
  }
  if (command.is_group) app.require_subcommand(0, 1);
  for (const auto& sub : command.subcommands) {
    auto child = std::make_unique<Node>();
    build(*child, *app.add_subcommand(sub->name), *sub);
    node.children.push_back(std::move(child));
  }
}

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

std::string error_hint(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " / ") + in_quotes(name);
  return out;
}

std::string argument_metavar(const ArgumentSpec& argument) {
  if (!argument.info.metavar.empty()) return argument.info.metavar;
  std::string name = argument.name;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// One given word converted to the parameter's type.
ParamValue convert_one(ParamType type, const std::string& raw, const std::vector<std::string>& choices,
                       const std::string& hint, const Context& ctx) {
  auto bad = [&](const std::string& why) -> UsageError {
    return UsageError("Invalid value for " + hint + ": " + why, &ctx);
  };
  switch (type) {
    case ParamType::choice: {
      if (std::find(choices.begin(), choices.end(), raw) != choices.end()) return raw;
      std::string listed;
      for (const auto& choice : choices) listed += (listed.empty() ? "" : ", ") + in_quotes(choice);
      throw bad(in_quotes(raw) + " is not one of " + listed + ".");
    }
    case ParamType::floating: {
      errno = 0;
      char* end = nullptr;
      const double value = std::strtod(raw.c_str(), &end);
      const auto rest = std::string_view(end).find_first_not_of(" \t\n");
      if (raw.find_first_not_of(" \t\n") == std::string::npos || rest != std::string_view::npos)
        throw bad(in_quotes(raw) + " is not a valid float.");
      return value;
    }
    case ParamType::integer: {
      errno = 0;
      char* end = nullptr;
      const long long value = std::strtoll(raw.c_str(), &end, 10);
      const auto rest = std::string_view(end).find_first_not_of(" \t\n");
      if (raw.find_first_not_of(" \t\n") == std::string::npos || rest != std::string_view::npos ||
          errno == ERANGE)
        throw bad(in_quotes(raw) + " is not a valid integer.");
      return value;
    }
    case ParamType::flag:
    case ParamType::text: break;
  }
  return raw;
}

// A parameter of one command: an option or an argument, with what the
// tokeniser found for it.
struct Param {
  const OptionSpec* option = nullptr;
  const ArgumentSpec* argument = nullptr;
  const CLI::Option* given = nullptr;
};

ParamValue convert(const Param& param, const Context& ctx) {
  const auto& results = param.given->results();
  if (param.option) {
    const OptionSpec& spec = *param.option;
    if (spec.type == ParamType::flag) return param.given->count() > 0;
    if (results.empty()) {
      if (spec.info.required) throw UsageError("Missing option " + in_quotes(spec.names.back()) + ".", &ctx);
      return std::monostate{};
    }
    const std::string hint = error_hint(spec.names);
    if (spec.multiple) {
      std::vector<std::string> values;
      for (const auto& raw : results)
        values.push_back(std::get<std::string>(convert_one(spec.type, raw, spec.info.choices, hint, ctx)));
      return values;
    }
    return convert_one(spec.type, results.back(), spec.info.choices, hint, ctx);
  }
  const ArgumentSpec& spec = *param.argument;
  if (results.empty()) {
    if (spec.info.required) throw UsageError("Missing argument " + in_quotes(argument_metavar(spec)) + ".", &ctx);
    return spec.info.variadic ? ParamValue(std::vector<std::string>{}) : ParamValue(std::monostate{});
  }
  if (spec.info.variadic) return results;
  return convert_one(spec.type, results.front(), {}, in_quotes(argument_metavar(spec)), ctx);
}

// Options given on the line first, in the order they first stand there,
// then the others in declaration order.
std::vector<Param> processing_order(const Node& node) {
  std::vector<Param> params;
  for (std::size_t i = 0; i < node.options.size(); ++i)
    params.push_back({&node.command->options[i], nullptr, node.options[i]});
  for (std::size_t i = 0; i < node.arguments.size(); ++i)
    params.push_back({nullptr, &node.command->arguments[i], node.arguments[i]});
  const auto& order = node.app->parse_order();
  auto first_seen = [&](const Param& param) {
    const auto it = std::find(order.begin(), order.end(), param.given);
    return static_cast<std::size_t>(it - order.begin());
  };
  std::stable_sort(params.begin(), params.end(),
                   [&](const Param& a, const Param& b) { return first_seen(a) < first_seen(b); });
  return params;
}

// An option nobody knows; reported before anything else of its command.
void check_unknown_options(const Node& node, const Context& ctx) {
  for (const auto& word : node.app->remaining(false))
    if (word.size() > 1 && word[0] == '-' && word != "--") throw UsageError("No such option: " + word, &ctx);
}

// Words nobody took: an unknown command, or words too many. Reported after
// the command's options were processed, before its handler runs.
void check_extra_words(const Node& node, const Context& ctx) {
  const auto extras = node.app->remaining(false);
  if (extras.empty()) return;
  if (node.command->is_group) throw UsageError("No such command " + in_quotes(extras.front()) + ".", &ctx);
  std::string words;
  for (const auto& word : extras) words += (words.empty() ? "" : " ") + word;
  throw UsageError(std::string(extras.size() == 1 ? "Got unexpected extra argument (" : "Got unexpected extra arguments (") +
                       words + ")",
                   &ctx);
}

void print_usage_error(const UsageError& error, console::IOStreams& io) {
  std::ostream& err = io.err();
  if (const Context* ctx = error.context()) {
    err << format_usage(*ctx) << "\n"
        << "Try '" << ctx->command_path() << " --help' for help.\n\n";
  }
  err << "Error: " << error.message() << "\n";
  err.flush();
}

void print_help(const Context& ctx) {
  ctx.io().out() << ctx.get_help();
  ctx.io().out().flush();
}

// Runs one command of the chain and then the one it leads to.
void process(const Node& node, std::deque<Context>& contexts, const Context*& current) {
  Context& ctx = contexts.back();
  current = &ctx;
  check_unknown_options(node, ctx);
  const Command& command = *node.command;

  for (std::size_t i = 0; i < command.options.size(); ++i)
    if (command.options[i].info.eager && node.options[i]->count() > 0) command.options[i].info.eager(ctx);

  const CLI::App* sub_app = node.app->get_subcommands().empty() ? nullptr : node.app->get_subcommands().front();
  if (command.is_group && !sub_app && !command.invoke_without_command &&
      node.app->parse_order().empty() && node.app->remaining(false).empty()) {
    print_help(ctx);
    ctx.exit(0);
  }

  std::any params = command.make_params ? command.make_params() : std::any{};
  for (const Param& param : processing_order(node)) {
    const ParamValue value = convert(param, ctx);
    const bool given = !std::holds_alternative<std::monostate>(value) &&
                       !(param.option && param.option->type == ParamType::flag && !std::get<bool>(value));
    const auto& assign = param.option ? param.option->assign : param.argument->assign;
    if (given && assign && params.has_value()) assign(params, value);
    if (param.option && param.option->info.callback) param.option->info.callback(ctx, value);
  }

  check_extra_words(node, ctx);
  if (command.is_group && !sub_app && !command.invoke_without_command) ctx.fail("Missing command.");
  if (sub_app) ctx.invoked_subcommand = sub_app->get_name();
  if (command.handler) command.handler(ctx, params);

  if (sub_app) {
    const Node* child = node.child_for(sub_app);
    contexts.emplace_back(*child->command, child->command->name, &ctx, ctx.io_ptr());
    contexts.back().obj = ctx.obj;
    process(*child, contexts, current);
  }
}

const Node& deepest_parsed(const Node& root) {
  const Node* node = &root;
  while (!node->app->get_subcommands().empty()) {
    const Node* child = node->child_for(node->app->get_subcommands().front());
    if (!child) break;
    node = child;
  }
  return *node;
}

// A context chain from the root to `target`, for help and usage lines.
void contexts_to(const Node& root, const Node& target, std::deque<Context>& contexts, const RunOptions& options) {
  contexts.emplace_back(*root.command, options.prog_name, nullptr, options.io);
  contexts.back().obj = options.obj;
  const Node* node = &root;
  while (node != &target) {
    const Node* child = node->child_for(node->app->get_subcommands().front());
    Context& parent = contexts.back();
    contexts.emplace_back(*child->command, child->command->name, &parent, options.io);
    contexts.back().obj = options.obj;
    node = child;
  }
}

}  // namespace

int run_command(const Command& root, const std::vector<std::string>& args, RunOptions options) {
  if (!options.io) options.io = console::process_io();
  CLI::App app("", options.prog_name);
  Node tree;
  build(tree, app, root);

  std::deque<Context> contexts;
  const Context* current = nullptr;
  try {
    try {
      std::vector<std::string> reversed(args.rbegin(), args.rend());
      app.parse(std::move(reversed));
    } catch (const CLI::CallForHelp&) {
      contexts_to(tree, deepest_parsed(tree), contexts, options);
      print_help(contexts.back());
      return 0;
    } catch (const CLI::ParseError& error) {
      contexts_to(tree, deepest_parsed(tree), contexts, options);
      std::string message = error.what();
      if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        const auto flag_value = message.find(" was given a disallowed flag override");
        const auto colon = message.find(':');
        if (flag_value != std::string::npos) {
          std::string name = message.substr(0, flag_value);
          if (!name.starts_with("-")) name = (name.size() > 1 ? "--" : "-") + name;
          message = "Option " + in_quotes(name) + " does not take a value.";
        } else if (colon != std::string::npos && message[0] == '-') {
          message = "Option " + in_quotes(message.substr(0, colon)) + " requires an argument.";
        }
      }
      throw UsageError(message, &contexts.back());
    }
    contexts.emplace_back(root, options.prog_name, nullptr, options.io);
    contexts.back().obj = options.obj;
    process(tree, contexts, current);
    return 0;
  } catch (const Exit& exit) {
    return exit.code();
  } catch (UsageError& error) {
    if (!error.context()) error.set_context(current);
    print_usage_error(error, *options.io);
    return error.exit_code();
  } catch (const CommandError& error) {
    options.io->err() << "Error: " << error.message() << "\n";
    options.io->err().flush();
    return error.exit_code();
  } catch (const Abort&) {
    options.io->err() << "Aborted!\n";
    options.io->err().flush();
    return 1;
  }
}

}  // namespace rovid_uve::cli
