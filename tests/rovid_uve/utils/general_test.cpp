// Byte sizes, the detail-view date form, white-space splitting and the
// progress bar.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/io.hpp"
#include "rovid_uve/utils/general.hpp"

namespace {

using rovid_uve::format_datetime;
using rovid_uve::format_file_size;

// The words of a stream: an input range of unknown size.
struct Words {
  std::istream& in;
  std::istream_iterator<std::string> begin() const { return std::istream_iterator<std::string>(in); }
  std::istream_iterator<std::string> end() const { return {}; }
};

// The items 1, 2, 3 of which the second fails when read.
struct FailingItems {
  struct iterator {
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    int value = 1;
    int operator*() const {
      if (value == 2) throw std::runtime_error("item failed");
      return value;
    }
    iterator& operator++() {
      ++value;
      return *this;
    }
    iterator operator++(int) { return {value++}; }
    bool operator==(const iterator&) const = default;
  };
  iterator begin() const { return {1}; }
  iterator end() const { return {4}; }
};

TEST(FormatFileSize, Table) {
  const double kib = 1024.0;
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0.0 B"},
      {512, "512.0 B"},
      {1023, "1023.0 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1572864, "1.5 MB"},
      {1048575, "1024.0 KB"},
      {kib * kib * kib, "1.0 GB"},
      {kib * kib * kib * kib, "1.0 TB"},
      {kib * kib * kib * kib * kib, "1024.0 TB"},
      {-5, "-5.0 B"},
      {-4096, "-4096.0 B"},
      {1000.25, "1000.2 B"},  // fixed-point rounding of the exact binary value
      {2.5 * kib, "2.5 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
}

TEST(FormatDatetime, Forms) {
  EXPECT_EQ(format_datetime(base::DateTime::utc(2024, 3, 1, 9, 5, 7, 999999)), "2024-03-01 09:05:07 UTC");
  // The value's own clock time, labelled UTC, not converted.
  EXPECT_EQ(format_datetime(base::DateTime(2024, 3, 1, 9, 5, 7, 0, std::chrono::hours(5))),
            "2024-03-01 09:05:07 UTC");
  EXPECT_EQ(format_datetime(base::DateTime(2024, 3, 1)), "2024-03-01 00:00:00 UTC");
  EXPECT_EQ(format_datetime(std::optional<base::DateTime>{}), "N/A");
  EXPECT_EQ(format_datetime(base::Json(nullptr)), "N/A");
  EXPECT_EQ(format_datetime(base::Json("2024-03-01")), "2024-03-01");
  EXPECT_EQ(format_datetime(base::Json(42)), "42");
}

TEST(Whitespace, Split) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rovid_uve::split_whitespace("  a \t b\n"), (V{"a", "b"}));
  EXPECT_EQ(rovid_uve::split_whitespace("x\u00a0y\u2003z\u3000\u0085w\x1cv"), (V{"x", "y", "z", "w", "v"}));
  EXPECT_EQ(rovid_uve::split_whitespace("caf\u00e9 \u200bzero-width"), (V{"caf\u00e9", "\u200bzero-width"}));
  EXPECT_TRUE(rovid_uve::split_whitespace(" \t\r\n\v\f").empty());
}

// IOStreams over string buffers whose output is a terminal or not.
std::shared_ptr<console::StringIO> buffers(bool terminal) {
  auto io = std::make_shared<console::StringIO>();
  io->set_terminal(console::Stream::out, terminal);
  return io;
}

TEST(ProgressBar, PassesItemsThroughInOrder) {
  auto out = buffers(false);
  const std::vector<int> items{3, 1, 2};
  std::vector<int> seen;
  for (int v : rovid_uve::progress_bar(items, {.io = out})) seen.push_back(v);
  EXPECT_EQ(seen, items);
  EXPECT_EQ(out->out_text(), "Processing\n");  // not a terminal: the label once
}

TEST(ProgressBar, DrawsOnTheProcessStreamsByDefault) {
  auto io = buffers(true);
  console::ScopedIO scoped(io);
  for (int v : rovid_uve::progress_bar(std::vector<int>{1}, {.description = "Default"})) (void)v;
  EXPECT_EQ(io->out_text(), "\rDefault  [" + std::string(36, ' ') + "]    0%\rDefault  [" +
                                std::string(36, '#') + "]  100%\n");
  EXPECT_EQ(io->err_text(), "");
}

TEST(ProgressBar, NothingHappensBeforeIteration) {
  auto out = buffers(true);
  const std::vector<int> items{1};
  {
    auto bar = rovid_uve::progress_bar(items, {.description = "Idle", .io = out});
  }
  EXPECT_EQ(out->out_text(), "");
}

TEST(ProgressBar, DrawsOnATerminalAndEndsTheLine) {
  auto out = buffers(true);
  const std::vector<int> items{1, 2, 3, 4};
  int n = 0;
  for (int v : rovid_uve::progress_bar(items, {.description = "Uploading", .io = out})) {
    n += v;
  }
  EXPECT_EQ(n, 10);
  const std::string text = out->out_text();
  EXPECT_TRUE(text.ends_with("\rUploading  [" + std::string(36, '#') + "]  100%\n")) << text;
  EXPECT_NE(text.find("\rUploading  [" + std::string(18, '#') + std::string(18, ' ') + "]   50%"),
            std::string::npos);
  EXPECT_EQ(text.find("\rUploading  [" + std::string(36, ' ') + "]    0%"), 0u);
}

TEST(ProgressBar, EmptyInputAndUnsizedRanges) {
  auto out = buffers(true);
  const std::vector<int> none;
  int count = 0;
  for (int v : rovid_uve::progress_bar(none, {.io = out})) count += v;
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out->out_text(), "\rProcessing  [" + std::string(36, '#') + "]  100%\n");

  auto out2 = buffers(true);
  std::istringstream words("a b c");
  std::vector<std::string> got;
  for (const auto& w : rovid_uve::progress_bar(Words{words}, {.io = out2})) got.push_back(w);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NE(out2->out_text().find("]  3\n"), std::string::npos);
}

TEST(ProgressBar, ClosedWhenLeftEarlyOrWhenAnItemFails) {
  auto out = buffers(true);
  const std::list<int> items{1, 2, 3};
  {
    auto bar = rovid_uve::progress_bar(items, {.io = out});
    for (int v : bar) {
      if (v == 1) break;
    }
    EXPECT_NE(out->out_text().back(), '\n');  // still open while the bar exists
  }
  EXPECT_EQ(out->out_text().back(), '\n');  // the line was ended when the bar went away

  auto out2 = buffers(true);
  const FailingItems failing;
  EXPECT_THROW(
      {
        for (int v : rovid_uve::progress_bar(failing, {.io = out2})) (void)v;
      },
      std::runtime_error);
  EXPECT_EQ(out2->out_text().back(), '\n');
}

}  // namespace
