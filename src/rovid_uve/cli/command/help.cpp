#include "rovid_uve/cli/command/help.hpp"

#include <algorithm>
#include <map>

#include "base/utf8.hpp"
#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kColumnMax = 30;
constexpr std::size_t kColumnSpacing = 2;

std::size_t text_len(std::string_view text) { return base::utf8::length(text); }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string metavar_of(ParamType type, const std::vector<std::string>& choices) {
  switch (type) {
    case ParamType::integer: return "INTEGER";
    case ParamType::floating: return "FLOAT";
    case ParamType::flag: return "";
    case ParamType::choice: {
      std::string out = "[";
      for (std::size_t i = 0; i < choices.size(); ++i) out += (i ? "|" : "") + choices[i];
      return out + "]";
    }
    case ParamType::text: break;
  }
  return "TEXT";
}

std::string option_column(const OptionSpec& option) {
  // Short names (one dash) before long ones, otherwise in declaration order.
  std::vector<std::string> names = option.names;
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool a_short = a.size() > 1 && a[0] == '-' && a[1] != '-';
    const bool b_short = b.size() > 1 && b[0] == '-' && b[1] != '-';
    return a_short && !b_short;
  });
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  const std::string metavar =
      option.info.metavar.empty() ? metavar_of(option.type, option.info.choices) : option.info.metavar;
  if (!metavar.empty()) out += " " + metavar;
  return out;
}

std::string option_help(const OptionSpec& option) {
  std::string help = option.info.help;
  std::vector<std::string> extras;
  if (option.info.shown_default) extras.push_back("default: " + *option.info.shown_default);
  if (option.info.required) extras.push_back("required");
  if (!extras.empty()) {
    std::string extra = "[";
    for (std::size_t i = 0; i < extras.size(); ++i) extra += (i ? "; " : "") + extras[i];
    extra += "]";
    help += help.empty() ? extra : "  " + extra;
  }
  return help;
}

// A two-column list: names left (at most 30 columns), help right and wrapped.
void write_definitions(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows,
                       int width) {
  std::size_t widest = 0;
  for (const auto& row : rows) widest = std::max(widest, text_len(row.first));
  const std::size_t first_col = std::min(widest, kColumnMax) + kColumnSpacing;
  const std::size_t text_width =
      std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(width) - static_cast<std::ptrdiff_t>(first_col) - 2, 10);
  const std::string hang(kIndent + first_col, ' ');
  for (const auto& [first, second] : rows) {
    out += std::string(kIndent, ' ') + first;
    if (second.empty()) {
      out += "\n";
      continue;
    }
    const std::size_t len = text_len(first);
    if (len <= first_col - kColumnSpacing) {
      out += std::string(first_col - len, ' ');
    } else {
      out += "\n" + hang;
    }
    const auto lines = wrap_words(second, text_width, "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) out += hang;
      out += lines[i] + "\n";
    }
    if (lines.empty()) out += "\n";
  }
}

// The help text: paragraphs rewrapped and indented by two, except those
// after a "\b" line, whose lines stand as written.
void write_help_text(std::string& out, std::string_view help, int width) {
  const auto lines = split_lines(help);
  std::vector<std::vector<std::string_view>> paragraphs(1);
  for (const auto line : lines) {
    if (blank(line)) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  const std::string indent(kIndent, ' ');
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    if (p) out += "\n";
    const auto& para = paragraphs[p];
    if (para.front() == "\b") {
      for (std::size_t i = 1; i < para.size(); ++i) out += indent + std::string(para[i]) + "\n";
      continue;
    }
    std::string joined;
    for (const auto line : para) {
      if (!joined.empty()) joined += ' ';
      joined += line.substr(line.find_first_not_of(" \t"));
    }
    for (const auto& line : wrap_words(joined, static_cast<std::size_t>(width), indent)) out += line + "\n";
  }
}

}  // namespace

int help_width(int terminal_width) { return std::max(std::min(terminal_width, 80) - 2, 50); }

std::vector<std::string> wrap_words(std::string_view text, std::size_t width, std::string_view indent) {
  // Blanks between words on one line stay as written; a line break takes
  // their place where a line is full.
  std::vector<std::string> lines;
  std::string line(indent);
  std::size_t line_len = text_len(indent);
  bool has_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    auto end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const auto gap = start - pos;
    const auto word = text.substr(start, end - start);
    const std::size_t word_len = text_len(word);
    if (has_word && line_len + gap + word_len > width) {
      lines.push_back(line);
      line.assign(indent);
      line_len = text_len(indent);
      has_word = false;
    }
    if (has_word) {
      line.append(gap, ' ');
      line_len += gap;
    }
    line += word;
    line_len += word_len;
    has_word = true;
    pos = end;
  }
  if (has_word) lines.push_back(line);
  return lines;
}

std::string short_help(const Command& command, std::size_t limit) {
  std::string first = command.short_help;
  if (first.empty()) {
    for (const auto line : split_lines(command.help)) {
      if (blank(line) || line == "\b") continue;
      first = std::string(line.substr(line.find_first_not_of(" \t")));
      break;
    }
  }
  if (text_len(first) <= limit) return first;
  // Cut at the last word that leaves room for "...".
  std::string out;
  std::size_t pos = 0;
  while (pos < first.size()) {
    const auto start = first.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    auto end = first.find(' ', start);
    if (end == std::string::npos) end = first.size();
    const std::string candidate = first.substr(0, end);
    if (text_len(candidate) + 3 > limit) break;
    out = candidate;
    pos = end;
  }
  return out + "...";
}

std::string format_usage(const Context& ctx) {
  const Command& command = ctx.command();
  std::string usage = "Usage: " + ctx.command_path() + " [OPTIONS]";
  for (const auto& argument : command.arguments) {
    std::string metavar = argument.info.metavar.empty() ? argument.name : argument.info.metavar;
    if (argument.info.metavar.empty())
      std::transform(metavar.begin(), metavar.end(), metavar.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (argument.info.variadic) metavar += "...";
    usage += " " + (argument.info.required ? metavar : "[" + metavar + "]");
  }
  if (command.is_group) usage += " COMMAND [ARGS]...";
  return usage;
}

std::string format_help(const Context& ctx, int width) {
  const Command& command = ctx.command();
  std::string out = format_usage(ctx) + "\n";
  if (!command.help.empty()) {
    out += "\n";
    write_help_text(out, command.help, width);
  }

  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& option : command.options) {
    if (option.info.hidden) continue;
    options.emplace_back(option_column(option), option_help(option));
  }
  options.emplace_back("--help", "Show this message and exit.");
  out += "\nOptions:\n";
  write_definitions(out, options, width);

  std::map<std::string, const Command*> commands;
  for (const auto& sub : command.subcommands)
    if (!sub->hidden) commands[sub->name] = sub.get();
  if (!commands.empty()) {
    std::size_t widest = 0;
    for (const auto& [name, sub] : commands) widest = std::max(widest, text_len(name));
    const std::size_t limit =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(width - 6 - static_cast<std::ptrdiff_t>(widest), 1));
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [name, sub] : commands) rows.emplace_back(name, short_help(*sub, limit));
    out += "\nCommands:\n";
    write_definitions(out, rows, width);
  }
  return out;
}

}  // namespace rovid_uve::cli
