#include "console/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "console/box.hpp"
#include "console/group.hpp"
#include "console/panel.hpp"
#include "console/rule.hpp"
#include "console/syntax.hpp"
#include "console/table.hpp"
#include "console/text.hpp"

namespace console {
namespace {

// Containers (quotes, lists) nested deeper than this show their content as
// plain text: each level takes 2 to 4 cells of the width, and hostile
// input must not exhaust the stack.
constexpr int kMaxDepth = 8;

// The parser pads every table row to its header's width, so a wide header
// over many short lines makes (columns x lines) cells from little input.
// Beyond this many possible cells tables are read as ordinary text.
constexpr std::size_t kMaxTableCells = 50'000;

// An upper bound of the cells the table parser could make of `markup`:
// the most pipes on one line (plus one) times the number of lines.
std::size_t possible_table_cells(std::string_view markup) {
  std::size_t lines = 1, pipes = 0, most = 0;
  for (char c : markup) {
    if (c == '|') {
      ++pipes;
    } else if (c == '\n') {
      ++lines;
      most = std::max(most, pipes);
      pipes = 0;
    }
  }
  most = std::max(most, pipes);
  return most == 0 ? 0 : (most + 1) * lines;
}

struct Styles {
  Style h[7];
  Style code = Style::parse("bold cyan on black");
  Style block_quote = Style::parse("magenta");
  Style bullet = Style::parse("bold yellow");
  Style hr = Style::parse("yellow");
  Style link = Style::parse("bright_blue");
  Style link_url = Style::parse("underline blue");
  Style em = Style::parse("italic");
  Style strong = Style::parse("bold");
  Style strike = Style::parse("strike");
  Styles() {
    h[1] = Style::parse("bold");
    h[2] = Style::parse("bold underline");
    h[3] = Style::parse("bold");
    h[4] = Style::parse("bold dim");
    h[5] = Style::parse("underline");
    h[6] = Style::parse("italic");
  }
};

const Styles& styles() {
  static const Styles s;
  return s;
}

// Content drawn narrower, behind a prefix: one on the first line, another
// on the rest, with a style laid under the content.
class Prefixed : public Renderable {
 public:
  Prefixed(Content body, int narrower, Segment first, Segment rest, Style under)
      : body_(std::move(body)), narrower_(narrower), first_(std::move(first)), rest_(std::move(rest)),
        under_(std::move(under)) {}

  Lines render(const RenderOptions& options) const override {
    // Too narrow for the prefix: the content alone, so that none is lost.
    if (options.max_width - narrower_ < 1) return body_->render(options);
    Lines lines = body_->render(options.with_width(options.max_width - narrower_));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      apply_style(lines[i], under_);
      lines[i].insert(lines[i].begin(), i == 0 ? first_ : rest_);
    }
    return lines;
  }

 private:
  Content body_;
  int narrower_;
  Segment first_, rest_;
  Style under_;
};

// The document's blocks with a blank line between them (none after a block
// that asks for none).
class Blocks : public Renderable {
 public:
  struct Block {
    RenderablePtr renderable;
    bool blank_after = true;
  };
  explicit Blocks(std::vector<Block> blocks, Style style) : blocks_(std::move(blocks)), style_(std::move(style)) {}

  Lines render(const RenderOptions& options) const override {
    Lines out;
    RenderOptions o = options.with_height(std::nullopt);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (options.lines_full(out.size())) break;
      if (i > 0 && blocks_[i - 1].blank_after) out.emplace_back();
      for (auto& line : blocks_[i].renderable->render(o.after_lines(out.size()))) out.push_back(std::move(line));
    }
    for (auto& line : out) apply_style(line, style_);
    return out;
  }

 private:
  std::vector<Block> blocks_;
  Style style_;
};

std::string literal(cmark_node* node) {
  const char* s = cmark_node_get_literal(node);
  return s ? s : "";
}

std::string type_name(cmark_node* node) {
  const char* s = cmark_node_get_type_string(node);
  return s ? s : "";
}

// Builds the renderables of a parsed document.
class Builder {
 public:
  explicit Builder(const MarkdownOptions& options) : options_(options) {}

  RenderablePtr document(cmark_node* doc) {
    std::vector<Blocks::Block> blocks;
    for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) add_block(n, 0, blocks);
    return std::make_shared<Blocks>(std::move(blocks), options_.style);
  }

 private:
  // The blocks of one node (a heading of level 2 gives two).
  void add_block(cmark_node* node, int depth, std::vector<Blocks::Block>& out) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        out.push_back({paragraph(node, Style())});
        return;
      case CMARK_NODE_HEADING:
        out.push_back({heading(node)});
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        out.push_back({std::make_shared<Rule>(std::nullopt, RuleOptions{.style = styles().hr}), false});
        return;
      case CMARK_NODE_CODE_BLOCK:
        out.push_back({code_block(node)});
        return;
      case CMARK_NODE_HTML_BLOCK: {
        std::string html = literal(node);
        while (!html.empty() && (html.back() == '\n' || html.back() == ' ')) html.pop_back();
        out.push_back({std::make_shared<Text>(html, Style(), TextOptions{.justify = Justify::left})});
        return;
      }
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_LIST:
        out.push_back({container(node, depth)});
        return;
      default:
        break;
    }
    if (type_name(node) == "table") {
      out.push_back({table(node)});
      return;
    }
    // Anything else: its text.
    out.push_back({std::make_shared<Text>(plain_text(node), Style(), TextOptions{.justify = Justify::left})});
  }

  // A container's children stacked without blank lines.
  RenderablePtr stacked(cmark_node* node, int depth) {
    std::vector<Blocks::Block> inner;
    for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n)) add_block(n, depth, inner);
    Group group;
    for (auto& b : inner) group.add(Content(b.renderable));
    return std::make_shared<Group>(std::move(group));
  }

  RenderablePtr container(cmark_node* node, int depth) {
    if (depth >= kMaxDepth)
      return std::make_shared<Text>(plain_text(node), Style(), TextOptions{.justify = Justify::left});
    if (cmark_node_get_type(node) == CMARK_NODE_BLOCK_QUOTE) {
      const Style& s = styles().block_quote;
      return std::make_shared<Prefixed>(Content(stacked(node, depth + 1)), 4, Segment{"▌ ", s},
                                        Segment{"▌ ", s}, s);
    }
    // A list: one prefixed item after the other.
    std::vector<cmark_node*> items;
    for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n)) items.push_back(n);
    Group list;
    const Style& bullet = styles().bullet;
    if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
      int start = cmark_node_get_list_start(node);
      int last = start + static_cast<int>(items.size());
      int number_width = static_cast<int>(std::to_string(last).size()) + 2;
      for (std::size_t i = 0; i < items.size(); ++i) {
        std::string numeral = std::to_string(start + static_cast<int>(i));
        numeral = std::string(static_cast<std::size_t>(std::max(0, number_width - 1 - static_cast<int>(numeral.size()))), ' ') +
                  numeral + " ";
        list.add(Content(std::make_shared<Prefixed>(Content(stacked(items[i], depth + 1)), number_width,
                                                    Segment{numeral, bullet},
                                                    Segment{std::string(number_width, ' '), bullet}, Style())));
      }
    } else {
      for (cmark_node* item : items)
        list.add(Content(std::make_shared<Prefixed>(Content(stacked(item, depth + 1)), 3, Segment{" • ", bullet},
                                                    Segment{"   ", bullet}, Style())));
    }
    return std::make_shared<Group>(std::move(list));
  }

  RenderablePtr paragraph(cmark_node* node, const Style& base) {
    Text text = inline_text(node, base);
    text.set_options({.justify = options_.justify.value_or(Justify::left)});
    return std::make_shared<Text>(std::move(text));
  }

  RenderablePtr heading(cmark_node* node) {
    int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
    Text text = inline_text(node, styles().h[level]);
    text.set_options({.justify = Justify::center});
    if (level == 1)
      return std::make_shared<Panel>(Content(text), PanelOptions{.box = &boxes::HEAVY});
    if (level == 2) return std::make_shared<Group>(Group{Text(""), text});
    return std::make_shared<Text>(std::move(text));
  }

  RenderablePtr code_block(cmark_node* node) {
    std::string code = literal(node);
    while (!code.empty() && std::isspace(static_cast<unsigned char>(code.back()))) code.pop_back();
    std::string info;
    if (const char* fence = cmark_node_get_fence_info(node)) info = fence;
    std::string language = info.substr(0, info.find(' '));
    return std::make_shared<Syntax>(std::move(code), language.empty() ? "default" : language,
                                    SyntaxOptions{.theme = options_.code_theme, .word_wrap = true, .padding = Padding(1)});
  }

  RenderablePtr table(cmark_node* node) {
    Table t(TableOptions{.box = &boxes::SIMPLE_HEAVY});
    std::vector<Justify> justify;
    if (const uint8_t* align = cmark_gfm_extensions_get_table_alignments(node)) {
      uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
      for (uint16_t i = 0; i < columns; ++i)
        justify.push_back(align[i] == 'r' ? Justify::right : align[i] == 'c' ? Justify::center : Justify::left);
    }
    auto cell_text = [&](cmark_node* cell, std::size_t index) {
      Text text = inline_text(cell, Style());
      text.set_options({.justify = index < justify.size() ? justify[index] : Justify::left});
      return text;
    };
    bool header_done = false;
    for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
      std::vector<Content> cells;
      std::size_t index = 0;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell), ++index) {
        if (!header_done) {
          t.add_column(Column{.header = cell_text(cell, index)});
        } else if (index < t.columns().size()) {
          cells.emplace_back(cell_text(cell, index));
        }
      }
      if (header_done) t.add_row(std::move(cells));
      header_done = true;
    }
    return std::make_shared<Table>(std::move(t));
  }

  // The inline content of a block as styled text. Inline nesting (emphasis
  // in links in emphasis ...) is walked with an explicit stack.
  Text inline_text(cmark_node* block, const Style& base) {
    Text text;
    std::vector<Style> stack{base};
    cmark_iter* iter = cmark_iter_new(block);
    cmark_event_type event;
    // Link text is collected plain and written with the address after it.
    int in_link = 0;
    std::string link_text;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (node == block) continue;
      bool enter = event == CMARK_EVENT_ENTER;
      auto append = [&](const std::string& s) {
        if (in_link > 0)
          link_text += s;
        else
          text.append(s, stack.back());
      };
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
          append(literal(node));
          break;
        case CMARK_NODE_SOFTBREAK:
          append(" ");
          break;
        case CMARK_NODE_LINEBREAK:
          append("\n");
          break;
        case CMARK_NODE_CODE:
          if (in_link > 0) {
            link_text += literal(node);
          } else {
            text.append(literal(node), stack.back() + styles().code);
          }
          break;
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
          if (enter)
            stack.push_back(stack.back() +
                            (cmark_node_get_type(node) == CMARK_NODE_EMPH ? styles().em : styles().strong));
          else if (stack.size() > 1)
            stack.pop_back();
          break;
        case CMARK_NODE_LINK:
          if (enter) {
            if (in_link++ == 0) link_text.clear();
          } else if (--in_link == 0) {
            const char* url = cmark_node_get_url(node);
            text.append(link_text, stack.back() + styles().link);
            text.append(" (", stack.back());
            text.append(url ? url : "", stack.back() + styles().link_url);
            text.append(")", stack.back());
          }
          break;
        case CMARK_NODE_IMAGE:
          if (enter) {
            append("🌆 ");
          } else {
            append(" ");
          }
          break;
        default:
          if (type_name(node) == "strikethrough") {
            if (enter)
              stack.push_back(stack.back() + styles().strike);
            else if (stack.size() > 1)
              stack.pop_back();
          }
          break;
      }
    }
    cmark_iter_free(iter);
    return text;
  }

  // Every character of a node's content as plain text, line breaks kept.
  static std::string plain_text(cmark_node* root) {
    std::string out;
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter);
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
          out += literal(node);
          break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
          out += literal(node);
          break;
        case CMARK_NODE_SOFTBREAK:
          out += ' ';
          break;
        case CMARK_NODE_LINEBREAK:
          out += '\n';
          break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
          if (event == CMARK_EVENT_EXIT) out += '\n';
          break;
        default:
          break;
      }
    }
    cmark_iter_free(iter);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  const MarkdownOptions& options_;
};

}  // namespace

Markdown::Markdown(std::string markup, MarkdownOptions options)
    : markup_(std::move(markup)), options_(std::move(options)) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  const bool tables = possible_table_cells(markup_) <= kMaxTableCells;
  for (const char* name : {"table", "strikethrough"})
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      if (tables || std::string_view(name) != "table") cmark_parser_attach_syntax_extension(parser, ext);
  cmark_parser_feed(parser, markup_.data(), markup_.size());
  cmark_node* doc = cmark_parser_finish(parser);
  document_ = Builder(options_).document(doc);
  cmark_node_free(doc);
  cmark_parser_free(parser);
}

Lines Markdown::render(const RenderOptions& options) const { return document_->render(options); }

}  // namespace console
