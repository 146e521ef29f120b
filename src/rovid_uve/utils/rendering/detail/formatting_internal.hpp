// Private helpers of the display formatting: the compiled patterns and the
// pieces of secret redaction that the public calls are made of.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace rovid_uve::formatting_detail {

// A PCRE2 pattern (UTF, Unicode properties), compiled once when made.
class Pattern {
 public:
  Pattern(const char* pattern, bool caseless);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Every leftmost non-overlapping match replaced: the text before the
  // start of capture group `keep_group` (0: none of it) is kept, the rest
  // of the match becomes what `replace` makes of the whole match. Throws
  // base::ValueError for text that cannot be searched (not UTF-8, or past
  // the matcher's limits).
  template <class F>
  std::string replace_all(std::string_view text, F replace, int keep_group = 0) const;

 private:
  // Finds the next match at or after `from`: false when there is none, else
  // the match's start and end and the start of the kept part's end.
  // The text is checked for valid UTF-8 only when `checked` is false (the
  // first search of a text): checking it again on every search would make
  // a text with many matches take quadratic time.
  bool next(pcre2_real_match_data_8* md, std::string_view text, std::size_t from, std::size_t& start,
            std::size_t& end, std::size_t& cut, int keep_group, bool checked) const;

  // Match data for one replace_all, freed when it ends.
  struct MatchData {
    explicit MatchData(const pcre2_real_code_8* code);
    ~MatchData();
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_real_match_data_8* data;
  };

  pcre2_real_code_8* code_ = nullptr;
};

template <class F>
std::string Pattern::replace_all(std::string_view text, F replace, int keep_group) const {
  std::string out;
  std::size_t pos = 0, start = 0, end = 0, cut = 0;
  bool checked = false;
  const MatchData md(code_);
  while (pos <= text.size() && next(md.data, text, pos, start, end, cut, keep_group, checked)) {
    checked = true;
    out.append(text.substr(pos, cut - pos));
    out += replace(text.substr(start, end - start));
    if (end > start) {
      pos = end;
    } else {  // an empty match: step over one character
      std::size_t step = 1;
      while (start + step < text.size() && (static_cast<unsigned char>(text[start + step]) & 0xC0) == 0x80) ++step;
      out.append(text.substr(start, step));
      pos = start + step;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

// The lower-cased key holds one of the five key words.
bool _is_sensitive_key(std::string_view key);
// A mapping, a list or a text.
bool _should_recurse_redaction(const base::Json& value);
// Token shapes masked, then key-and-value mentions.
std::string _redact_string_content(std::string_view text);

}  // namespace rovid_uve::formatting_detail
