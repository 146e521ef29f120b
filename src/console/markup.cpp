#include "console/markup.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace console {
namespace {

bool tag_start_char(char c) { return (c >= 'a' && c <= 'z') || c == '#' || c == '/' || c == '@'; }

// When text[pos] opens a tag, the position of its closing bracket.
std::size_t tag_end(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size() || !tag_start_char(text[pos + 1])) return std::string_view::npos;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '[') return std::string_view::npos;
    if (text[i] == ']') return i;
  }
  return std::string_view::npos;
}

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

struct OpenTag {
  std::string name;
  std::size_t start;
  bool closed = false;
};

}  // namespace

Text render_markup(std::string_view markup, Style base) {
  std::string plain;
  std::vector<Span> spans;
  // Open tags in opening order; a tag closed by name below the top is only
  // marked, and dropped once everything above it has closed too. The
  // positions of the open tags of each name find the one a named closing
  // tag closes without a search through the stack.
  std::vector<OpenTag> stack;
  std::unordered_map<std::string, std::vector<std::size_t>> open_by_name;
  std::unordered_map<std::string, std::optional<Style>> parsed;
  auto close = [&](OpenTag& tag) {
    tag.closed = true;
    auto [it, fresh] = parsed.try_emplace(tag.name);
    if (fresh) it->second = Style::try_parse(tag.name);
    const auto& style = it->second;
    if (style && !style->is_null() && tag.start < plain.size())
      spans.push_back({tag.start, plain.size(), *style});
  };
  auto drop_closed = [&] {
    while (!stack.empty() && stack.back().closed) stack.pop_back();
  };
  std::size_t pos = 0;
  while (pos < markup.size()) {
    std::size_t bracket = markup.find('[', pos);
    if (bracket == std::string_view::npos) {
      plain.append(markup.substr(pos));
      break;
    }
    std::size_t end = tag_end(markup, bracket);
    if (end == std::string_view::npos) {
      plain.append(markup.substr(pos, bracket + 1 - pos));
      pos = bracket + 1;
      continue;
    }
    // Backslashes right before a tag: pairs stand for one backslash each,
    // an odd one left over makes the tag literal.
    std::size_t slashes = 0;
    while (bracket - slashes > pos && markup[bracket - slashes - 1] == '\\') ++slashes;
    plain.append(markup.substr(pos, bracket - slashes - pos));
    plain.append(slashes / 2, '\\');
    std::string_view tag = markup.substr(bracket, end + 1 - bracket);
    pos = end + 1;
    if (slashes % 2 == 1) {
      plain.append(tag);
      continue;
    }
    std::string content(markup.substr(bracket + 1, end - bracket - 1));
    if (content[0] != '/') {
      std::string name = trim(content);
      open_by_name[name].push_back(stack.size());
      stack.push_back({std::move(name), plain.size()});
      continue;
    }
    std::string name = trim(std::string_view(content).substr(1));
    if (name.empty()) {
      if (stack.empty())
        throw MarkupError("closing tag '" + std::string(tag) + "' at position " +
                          std::to_string(bracket) + " has nothing to close");
      // The top is open (closed tags never stay on top) and the latest of its name.
      open_by_name[stack.back().name].pop_back();
      close(stack.back());
      drop_closed();
      continue;
    }
    auto found = open_by_name.find(name);
    if (found == open_by_name.end() || found->second.empty())
      throw MarkupError("closing tag '" + std::string(tag) + "' at position " +
                        std::to_string(bracket) + " doesn't match any open tag");
    std::size_t index = found->second.back();
    found->second.pop_back();
    close(stack[index]);
    drop_closed();
  }
  for (std::size_t i = stack.size(); i-- > 0;)
    if (!stack[i].closed) close(stack[i]);
  // Spans laid in opening order, so inner tags style over outer ones.
  std::reverse(spans.begin(), spans.end());
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  Text text(std::move(plain), std::move(base));
  for (const auto& s : spans) text.stylize(s.style, s.start, s.end);
  return text;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t bracket = text.find('[', pos);
    if (bracket == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    std::size_t slashes = 0;
    while (bracket - slashes > pos && text[bracket - slashes - 1] == '\\') ++slashes;
    out.append(text.substr(pos, bracket - pos));
    if (tag_end(text, bracket) != std::string_view::npos) {
      out.append(slashes, '\\');  // double the backslashes already there
      out += '\\';
    }
    out += '[';
    pos = bracket + 1;
  }
  // Backslashes at the end would join with whatever follows the value (a
  // tag, or nothing). They are doubled and closed off with an empty tag
  // pair, which shows nothing, so they stand for themselves alone, before a
  // tag and before more text alike.
  if (!out.empty() && out.back() == '\\') {
    std::size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == '\\') ++n;
    out.append(n, '\\');
    out += "[none][/]";
  }
  return out;
}

}  // namespace console
