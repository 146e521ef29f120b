#include "console/syntax.hpp"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <cctype>
#include <list>
#include <map>
#include <mutex>

#include "base/ascii.hpp"
#include "console/segment.hpp"

namespace console {
namespace {

// Code larger than this is shown plain.
constexpr std::size_t kMaxHighlightBytes = 256 * 1024;
// The highlighter tries its expressions at every position of a line, each
// of which may scan to the line's end: its time grows with the square of a
// line's length. Longer lines are shown plain, and once the squares of the
// lengths highlighted add up to the budget the rest of the block is plain,
// so that the work on a block stays bounded whatever its content.
constexpr std::size_t kMaxHighlightLine = 512;
constexpr std::size_t kHighlightBudget = 2'000'000;

Style fg(std::string_view colour, std::string_view extra = {}) {
  return Style::parse(std::string(extra) + (extra.empty() ? "" : " ") + std::string(colour));
}

CodeTheme make_monokai() {
  CodeTheme t{"monokai", Style::parse("on #272822"), fg("#f8f8f2"), {}};
  auto set = [&](TokenKind k, Style s) { t.tokens[static_cast<int>(k)] = s; };
  set(TokenKind::text, fg("#f8f8f2"));
  set(TokenKind::keyword, fg("#66d9ef"));
  set(TokenKind::type, fg("#66d9ef"));
  set(TokenKind::class_name, fg("#a6e22e"));
  set(TokenKind::function, fg("#a6e22e"));
  set(TokenKind::variable, fg("#f8f8f2"));
  set(TokenKind::string, fg("#e6db74"));
  set(TokenKind::escape, fg("#ae81ff"));
  set(TokenKind::regex, fg("#e6db74"));
  set(TokenKind::number, fg("#ae81ff"));
  set(TokenKind::comment, fg("#75715e"));
  set(TokenKind::preprocessor, fg("#f92672"));
  set(TokenKind::operator_, fg("#f92672"));
  set(TokenKind::punctuation, fg("#f8f8f2"));
  set(TokenKind::key, fg("#f92672"));
  set(TokenKind::label, fg("#f8f8f2"));
  set(TokenKind::literal, fg("#ae81ff"));
  return t;
}

CodeTheme make_github() {
  CodeTheme t{"github", Style::parse("on #f8f8f8"), fg("#000000"), {}};
  auto set = [&](TokenKind k, Style s) { t.tokens[static_cast<int>(k)] = s; };
  set(TokenKind::text, fg("#000000"));
  set(TokenKind::keyword, fg("#008000", "bold"));
  set(TokenKind::type, fg("#b00040"));
  set(TokenKind::class_name, fg("#0000ff", "bold"));
  set(TokenKind::function, fg("#0000ff"));
  set(TokenKind::variable, fg("#19177c"));
  set(TokenKind::string, fg("#ba2121"));
  set(TokenKind::escape, fg("#aa5d1f", "bold"));
  set(TokenKind::regex, fg("#a45a77"));
  set(TokenKind::number, fg("#666666"));
  set(TokenKind::comment, fg("#3d7b7b", "italic"));
  set(TokenKind::preprocessor, fg("#008000", "bold"));
  set(TokenKind::operator_, fg("#666666"));
  set(TokenKind::punctuation, fg("#000000"));
  set(TokenKind::key, fg("#008000", "bold"));
  set(TokenKind::label, fg("#767600"));
  set(TokenKind::literal, fg("#000000"));
  return t;
}

// The token kind of a Source-highlight element name.
TokenKind kind_of(const std::string& element) {
  static const std::map<std::string, TokenKind, std::less<>> kinds = {
      {"keyword", TokenKind::keyword},      {"type", TokenKind::type},
      {"usertype", TokenKind::class_name},  {"classname", TokenKind::class_name},
      {"function", TokenKind::function},    {"variable", TokenKind::variable},
      {"vardef", TokenKind::variable},      {"string", TokenKind::string},
      {"valquote", TokenKind::string},      {"specialchar", TokenKind::escape},
      {"regexp", TokenKind::regex},         {"number", TokenKind::number},
      {"comment", TokenKind::comment},      {"todo", TokenKind::comment},
      {"preproc", TokenKind::preprocessor}, {"symbol", TokenKind::operator_},
      {"cbracket", TokenKind::punctuation}, {"colon", TokenKind::punctuation},
      {"key", TokenKind::key},              {"keyquote", TokenKind::key},
      {"label", TokenKind::label},          {"property", TokenKind::key},
  };
  auto it = kinds.find(element);
  return it == kinds.end() ? TokenKind::text : it->second;
}

// Collects the highlighter's output as text and spans.
struct Collector {
  Text* text;
  const CodeTheme* theme;
};

class TokenFormatter : public srchilite::Formatter {
 public:
  TokenFormatter(Collector* collector, TokenKind kind) : collector_(collector), kind_(kind) {}
  void format(const std::string& s, const srchilite::FormatterParams*) override {
    if (kind_ != TokenKind::operator_) {
      collector_->text->append(s, collector_->theme->token(kind_));
      return;
    }
    // Symbols mix operators with brackets and separators, which themes
    // draw as punctuation.
    auto punctuation = [](char c) { return std::string_view("()[]{},:;.").find(c) != std::string_view::npos; };
    std::size_t i = 0;
    while (i < s.size()) {
      bool p = punctuation(s[i]);
      std::size_t j = i;
      while (j < s.size() && punctuation(s[j]) == p) ++j;
      collector_->text->append(std::string_view(s).substr(i, j - i),
                               collector_->theme->token(p ? TokenKind::punctuation : TokenKind::operator_));
      i = j;
    }
  }

 private:
  Collector* collector_;
  TokenKind kind_;
};

// The highlighter's language definitions, read once per language and kept.
class Languages {
 public:
  static Languages& instance() {
    static Languages languages;
    return languages;
  }

  // The highlight state of a language, or null when it is unknown.
  srchilite::HighlightStatePtr state(std::string_view language) {
    const std::string name = base::ascii::lower(language);
    std::lock_guard lock(mutex_);
    auto it = states_.find(name);
    if (it != states_.end()) return it->second;
    srchilite::HighlightStatePtr found;
    try {
      if (!name.empty() && map_) {
        std::string file = map_->getMappedFileName(name);
        if (file.empty()) file = map_->getMappedFileNameFromFileName("x." + name);
        if (!file.empty() && file != "nohilite.lang") found = manager_.getHighlightState(data_dir_, file);
      }
    } catch (...) {
      found.reset();  // a definition that does not load: plain text
    }
    states_.emplace(name, found);
    return found;
  }

  // Source-highlight's objects are not shared between threads at once.
  std::mutex& highlight_mutex() { return highlight_mutex_; }

 private:
  Languages() : manager_(&factory_) {
    try {
      data_dir_ = srchilite::Settings::retrieveDataDir();
      map_ = std::make_unique<srchilite::LangMap>(data_dir_, "lang.map");
      map_->open();
    } catch (...) {
      map_.reset();  // no language definitions: every block is plain
    }
  }

  std::mutex mutex_, highlight_mutex_;
  srchilite::RegexRuleFactory factory_;
  srchilite::LangDefManager manager_;
  std::string data_dir_;
  std::unique_ptr<srchilite::LangMap> map_;
  std::map<std::string, srchilite::HighlightStatePtr> states_;
};

std::vector<std::string_view> split_lines(std::string_view code) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = code.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(code.substr(start));
      break;
    }
    lines.push_back(code.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool is_json(std::string_view language) { return base::ascii::lower(language) == "json"; }
Text highlight_json_code(std::string_view json, const CodeTheme& theme);

bool is_yaml(std::string_view language) {
  const std::string name = base::ascii::lower(language);
  return name == "yaml" || name == "yml";
}

// YAML, line by line: comments, keys, quoted strings, unquoted values,
// indicators ("- ", ":", flow brackets, block scalar marks), anchors,
// aliases and tags, and the lines of block scalars. Linear in the input.
Text highlight_yaml(std::string_view code, const CodeTheme& theme) {
  Text text;
  auto put = [&](std::string_view s, TokenKind kind) {
    if (!s.empty()) text.append(s, theme.token(kind));
  };
  auto lines = split_lines(code);
  int block_indent = -1;  // inside a block scalar: the indentation of its key
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) text.append("\n");
    std::string_view line = lines[n];
    std::size_t i = line.find_first_not_of(' ');
    int indent = i == std::string_view::npos ? -1 : static_cast<int>(i);
    if (block_indent >= 0) {
      if (indent < 0 || indent > block_indent) {
        put(line, TokenKind::string);
        continue;
      }
      block_indent = -1;
    }
    if (i == std::string_view::npos) {
      put(line, TokenKind::text);
      continue;
    }
    put(line.substr(0, i), TokenKind::text);
    // Sequence entries and document marks.
    if (line.substr(i) == "---" || line.substr(i) == "...") {
      put(line.substr(i), TokenKind::punctuation);
      continue;
    }
    while (i < line.size() && line[i] == '-' && (i + 1 == line.size() || line[i + 1] == ' ')) {
      put(line.substr(i, 1), TokenKind::punctuation);
      std::size_t next = line.find_first_not_of(' ', i + 1);
      if (next == std::string_view::npos) next = line.size();
      put(line.substr(i + 1, next - i - 1), TokenKind::text);
      i = next;
    }
    int key_indent = static_cast<int>(i);
    bool value = false;  // after the key's colon
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ') {
        std::size_t next = line.find_first_not_of(' ', i);
        if (next == std::string_view::npos) next = line.size();
        put(line.substr(i, next - i), TokenKind::text);
        i = next;
        continue;
      }
      if (c == '#') {
        put(line.substr(i), TokenKind::comment);
        break;
      }
      if (c == '"' || c == '\'') {
        std::size_t end = i + 1;
        while (end < line.size() && line[end] != c) end += (c == '"' && line[end] == '\\') ? 2 : 1;
        end = std::min(line.size(), end + 1);
        std::size_t after = line.find_first_not_of(' ', end);
        bool key = !value && after != std::string_view::npos && line[after] == ':';
        put(line.substr(i, end - i), key ? TokenKind::key : TokenKind::string);
        i = end;
        continue;
      }
      if (std::string_view("[]{},").find(c) != std::string_view::npos) {
        put(line.substr(i, 1), TokenKind::punctuation);
        ++i;
        continue;
      }
      if (c == ':' && (i + 1 == line.size() || line[i + 1] == ' ')) {
        put(line.substr(i, 1), TokenKind::punctuation);
        value = true;
        ++i;
        continue;
      }
      if (c == '&' || c == '*' || c == '!') {
        std::size_t end = line.find_first_of(" ,[]{}", i);
        if (end == std::string_view::npos) end = line.size();
        put(line.substr(i, end - i), TokenKind::label);
        i = end;
        continue;
      }
      if (value && (c == '|' || c == '>')) {
        std::size_t end = line.find_first_of(" #", i);
        if (end == std::string_view::npos) end = line.size();
        put(line.substr(i, end - i), TokenKind::punctuation);
        block_indent = key_indent;
        i = end;
        continue;
      }
      // A plain scalar: up to ": ", " #" or the end of the line (flow
      // brackets and commas end it inside flow collections).
      std::size_t end = i;
      while (end < line.size()) {
        if (line[end] == ':' && (end + 1 == line.size() || line[end + 1] == ' ')) break;
        if (line[end] == '#' && line[end - 1] == ' ') break;
        if (std::string_view("[]{},").find(line[end]) != std::string_view::npos) break;
        ++end;
      }
      std::size_t trimmed = end;
      while (trimmed > i && line[trimmed - 1] == ' ') --trimmed;
      bool key = !value && end < line.size() && line[end] == ':';
      put(line.substr(i, trimmed - i), key ? TokenKind::key : TokenKind::literal);
      put(line.substr(trimmed, end - trimmed), TokenKind::text);
      i = end;
    }
  }
  return text;
}

}  // namespace

Style CodeTheme::token(TokenKind kind) const { return tokens[static_cast<int>(kind)]; }

const CodeTheme& code_theme(std::string_view name) {
  static const CodeTheme monokai = make_monokai();
  static const CodeTheme github = make_github();
  return name == "monokai" ? monokai : github;
}

namespace {

// The last blocks highlighted: a live view draws the same document again
// and again as it grows, and its finished code blocks need no new work.
class HighlightCache {
 public:
  static HighlightCache& instance() {
    static HighlightCache cache;
    return cache;
  }
  std::optional<Text> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == key) {
        entries_.splice(entries_.begin(), entries_, it);  // most recent first
        return entries_.front().second;
      }
    return std::nullopt;
  }
  void put(std::string key, Text text) {
    std::lock_guard lock(mutex_);
    entries_.emplace_front(std::move(key), std::move(text));
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  static constexpr std::size_t kEntries = 16;
  std::mutex mutex_;
  std::list<std::pair<std::string, Text>> entries_;
};

}  // namespace

bool known_language(std::string_view language) {
  return is_yaml(language) || static_cast<bool>(Languages::instance().state(language));
}

Text highlight_code(std::string_view code, std::string_view language, const CodeTheme& theme) {
  auto lines = split_lines(code);
  bool too_big = code.size() > kMaxHighlightBytes;
  if (!too_big && is_yaml(language)) return highlight_yaml(code, theme);
  if (!too_big && is_json(language)) return highlight_json_code(code, theme);
  auto state = too_big ? srchilite::HighlightStatePtr() : Languages::instance().state(language);
  if (!state) return Text(std::string(code));
  std::string key = std::string(theme.name) + '\0' + base::ascii::lower(language) + '\0' + std::string(code);
  if (auto cached = HighlightCache::instance().find(key)) return *cached;
  Text text;
  Collector collector{&text, &theme};
  try {
    std::lock_guard lock(Languages::instance().highlight_mutex());
    srchilite::FormatterManager formatters(
        srchilite::FormatterPtr(new TokenFormatter(&collector, TokenKind::text)));
    for (const char* element :
         {"keyword", "type", "usertype", "classname", "function", "variable", "vardef", "string",
          "valquote", "specialchar", "regexp", "number", "comment", "todo", "preproc", "symbol",
          "cbracket", "colon", "key", "keyquote", "label", "property"})
      formatters.addFormatter(element, srchilite::FormatterPtr(new TokenFormatter(&collector, kind_of(element))));
    srchilite::SourceHighlighter highlighter(state);
    highlighter.setFormatterManager(&formatters);
    srchilite::FormatterParams params;
    highlighter.setFormatterParams(&params);
    std::size_t budget = kHighlightBudget;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text.append("\n");
      const std::size_t length = lines[i].size();
      if (length > kMaxHighlightLine || length * length > budget) {
        if (length <= kMaxHighlightLine) budget = 0;  // the rest of the block is plain too
        text.append(lines[i], theme.token(TokenKind::text));
        continue;
      }
      budget -= length * length;
      std::size_t before = text.plain().size();
      params.start = 0;
      highlighter.highlightParagraph(std::string(lines[i]));
      // Every character must come back, in order; otherwise show it plain.
      if (std::string_view(text.plain()).substr(before) != lines[i]) return Text(std::string(code));
    }
  } catch (...) {
    return Text(std::string(code));
  }
  HighlightCache::instance().put(std::move(key), text);
  return text;
}

Syntax::Syntax(std::string code, std::string language, SyntaxOptions options)
    : code_(std::move(code)), language_(std::move(language)), options_(std::move(options)) {
  const CodeTheme& theme = code_theme(options_.theme);
  text_ = highlight_code(code_, language_, theme).expand_tabs(options_.tab_size);
}

Lines Syntax::render(const RenderOptions& options) const {
  const CodeTheme& theme = code_theme(options_.theme);
  Style background = options_.background ? theme.background : Style();
  const Padding& pad = options_.padding;
  int width = options.max_width;
  int code_width = std::max(0, width - pad.left - pad.right);
  RenderOptions o = options.with_width(code_width);
  o.justify.reset();
  o.overflow = Overflow::crop;
  o.no_wrap = !options_.word_wrap;
  o.soft_wrap = false;
  o.max_lines.reset();
  Lines lines;
  for (int i = 0; i < pad.top; ++i) lines.push_back(blank_line(width, background));
  for (auto& line : text_.render(o)) {
    Line out;
    if (pad.left > 0) out.push_back({std::string(pad.left, ' '), background});
    apply_style(line, background);
    for (auto& s : adjust_line(std::move(line), code_width, background)) out.push_back(std::move(s));
    if (pad.right > 0) out.push_back({std::string(pad.right, ' '), background});
    lines.push_back(std::move(out));
  }
  for (int i = 0; i < pad.bottom; ++i) lines.push_back(blank_line(width, background));
  return lines;
}

Measurement Syntax::measure(const RenderOptions& options) const {
  int extra = options_.padding.left + options_.padding.right;
  Measurement m = text_.measure(options.with_width(std::max(0, options.max_width - extra)));
  return Measurement{m.minimum + extra, m.maximum + extra}.clamp(0, options.max_width);
}

// JSON highlighting -------------------------------------------------------

namespace {

enum class JsonToken { key, string, brace, number, yes, no, null, other };

// Splits JSON text (or text that only looks like it) into tokens, in
// order, every byte in one of them. Linear; never fails.
template <typename Emit>
void scan_json(std::string_view json, Emit emit) {
  std::size_t i = 0, n = json.size();
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < n) {
    char c = json[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < n && json[end] != '"' && json[end] != '\n') end += json[end] == '\\' ? 2 : 1;
      end = std::min(n, end + 1);
      // A string followed by a colon is a key.
      std::size_t after = end;
      while (after < n && (json[after] == ' ' || json[after] == '\t')) ++after;
      emit(json.substr(i, end - i), after < n && json[after] == ':' ? JsonToken::key : JsonToken::string);
      i = end;
    } else if (c == '{' || c == '}' || c == '[' || c == ']') {
      emit(json.substr(i, 1), JsonToken::brace);
      ++i;
    } else if ((c == '-' || std::isdigit(static_cast<unsigned char>(c))) && (i == 0 || !word_char(json[i - 1]))) {
      std::size_t end = i + 1;
      while (end < n && (std::isdigit(static_cast<unsigned char>(json[end])) || json[end] == '.' ||
                         json[end] == 'e' || json[end] == 'E' || json[end] == '+' || json[end] == '-'))
        ++end;
      emit(json.substr(i, end - i), end - i == 1 && c == '-' ? JsonToken::other : JsonToken::number);
      i = end;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      while (end < n && word_char(json[end])) ++end;
      std::string_view word = json.substr(i, end - i);
      bool whole = i == 0 || !word_char(json[i - 1]);
      emit(word, !whole            ? JsonToken::other
                 : word == "true"  ? JsonToken::yes
                 : word == "false" ? JsonToken::no
                 : word == "null"  ? JsonToken::null
                                   : JsonToken::other);
      i = end;
    } else {
      std::size_t end = i + 1;
      while (end < n && std::string_view("\"{}[]-0123456789").find(json[end]) == std::string_view::npos &&
             !std::isalpha(static_cast<unsigned char>(json[end])))
        ++end;
      emit(json.substr(i, end - i), JsonToken::other);
      i = end;
    }
  }
}

}  // namespace

Text highlight_json(std::string_view json) {
  static const Style brace = Style::parse("bold");
  static const Style key = Style::parse("bold blue");
  static const Style str = Style::parse("green not bold not italic");
  static const Style number = Style::parse("bold cyan not italic");
  static const Style yes = Style::parse("italic bright_green");
  static const Style no = Style::parse("italic bright_red");
  static const Style null = Style::parse("italic magenta");
  Text text;
  scan_json(json, [&](std::string_view piece, JsonToken kind) {
    switch (kind) {
      case JsonToken::key: text.append(piece, key); break;
      case JsonToken::string: text.append(piece, str); break;
      case JsonToken::brace: text.append(piece, brace); break;
      case JsonToken::number: text.append(piece, number); break;
      case JsonToken::yes: text.append(piece, yes); break;
      case JsonToken::no: text.append(piece, no); break;
      case JsonToken::null: text.append(piece, null); break;
      case JsonToken::other: text.append(piece); break;
    }
  });
  return text;
}

namespace {

// JSON code in a theme's colours: keys, strings, numbers, the constants
// as keywords, brackets and separators as punctuation.
Text highlight_json_code(std::string_view json, const CodeTheme& theme) {
  Text text;
  scan_json(json, [&](std::string_view piece, JsonToken kind) {
    TokenKind k = kind == JsonToken::key      ? TokenKind::key
                  : kind == JsonToken::string ? TokenKind::string
                  : kind == JsonToken::number ? TokenKind::number
                  : kind == JsonToken::brace  ? TokenKind::punctuation
                  : kind == JsonToken::other  ? TokenKind::text
                                              : TokenKind::keyword;
    if (k != TokenKind::text) {
      text.append(piece, theme.token(k));
      return;
    }
    // Separators as punctuation, line breaks unstyled, the rest as text.
    std::size_t i = 0;
    while (i < piece.size()) {
      char c = piece[i];
      std::size_t j = i + 1;
      if (c == ':' || c == ',') {
        text.append(piece.substr(i, 1), theme.token(TokenKind::punctuation));
      } else if (c == '\n') {
        text.append(piece.substr(i, 1));
      } else {
        while (j < piece.size() && piece[j] != ':' && piece[j] != ',' && piece[j] != '\n') ++j;
        text.append(piece.substr(i, j - i), theme.token(TokenKind::text));
      }
      i = j;
    }
  });
  return text;
}

}  // namespace

}  // namespace console
