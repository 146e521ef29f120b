// Line sources for the event-stream tests: a scripted list of items that
// counts how many were asked for, and one that fails after some lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rovid_uve/utils/client_utils/line_source.hpp"

namespace zid_test {

// One scripted item: a line (text or bytes) or a null item.
struct Item {
  std::optional<std::string> line;
  rovid_uve::SourceLine::Kind kind = rovid_uve::SourceLine::Kind::Bytes;
  Item(const char* text) : line(text) {}
  Item(std::string text, rovid_uve::SourceLine::Kind k = rovid_uve::SourceLine::Kind::Bytes) : line(std::move(text)), kind(k) {}
  Item(std::nullptr_t) : kind(rovid_uve::SourceLine::Kind::Null) {}
};

class CountingLineSource : public rovid_uve::LineSource {
 public:
  explicit CountingLineSource(std::vector<Item> items, std::function<void(std::size_t)> fail_at = nullptr)
      : items_(std::move(items)), fail_at_(std::move(fail_at)) {}

  std::optional<rovid_uve::SourceLine> next_line() override {
    if (fail_at_) fail_at_(reads_);
    ++reads_;
    if (reads_ > items_.size()) return std::nullopt;
    const Item& item = items_[reads_ - 1];
    if (!item.line) return rovid_uve::SourceLine{{}, rovid_uve::SourceLine::Kind::Null};
    return rovid_uve::SourceLine{*item.line, item.kind};
  }
  // Calls of next_line(), the one that reported the end included (safe to
  // ask from another thread than the reader's).
  std::size_t reads() const noexcept { return reads_; }

 private:
  std::vector<Item> items_;
  std::function<void(std::size_t)> fail_at_;
  std::atomic<std::size_t> reads_ = 0;
};

}  // namespace zid_test
