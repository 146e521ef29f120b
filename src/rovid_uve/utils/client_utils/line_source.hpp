// Line sources: the body of a streamed response taken line by line.
//
// A source hands out one item per call, each line without its terminator,
// and reads from its origin only as lines are asked for. An item is text
// (already decoded), raw bytes (UTF-8 still to be checked) or a null item
// (which readers skip). The view of a line stays valid until the next call.
//
//   rovid_uve::BufferLineSource lines("data: a\n\ndata: b\n");
//   while (auto item = lines.next_line()) use(item->text);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rovid_uve {

struct SourceLine {
  enum class Kind : unsigned char { Text, Bytes, Null };
  std::string_view text;  // empty for a null item
  Kind kind = Kind::Bytes;

  bool is_null() const noexcept { return kind == Kind::Null; }
  bool is_bytes() const noexcept { return kind == Kind::Bytes; }
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next item, or nothing once the body is exhausted. Failures of the
  // origin (time-outs, a closed stream) are thrown from here.
  virtual std::optional<SourceLine> next_line() = 0;
};

// Splits a body held in memory at "\n", "\r\n" and "\r" (the same line ends
// the HTTP layer splits at). The body is not copied: it must outlive the
// source. A final line without a terminator is still a line; a body ending
// with a terminator has no empty line after it.
class BufferLineSource final : public LineSource {
 public:
  explicit BufferLineSource(std::string_view body,
                            SourceLine::Kind kind = SourceLine::Kind::Bytes) noexcept
      : body_(body), kind_(kind) {}

  std::optional<SourceLine> next_line() override;

  // Bytes of the body not yet handed out.
  std::size_t remaining() const noexcept { return body_.size() - pos_; }

 private:
  std::string_view body_;
  std::size_t pos_ = 0;
  SourceLine::Kind kind_;
};

// The position of the first "\r" or "\n" in text, or text.size().
std::size_t find_line_end(std::string_view text) noexcept;

}  // namespace rovid_uve
