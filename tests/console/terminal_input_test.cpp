// Keys decoded from bytes already read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal_input.hpp"

namespace console {
namespace {

TEST(DecodeKeys, ReadsMoreBytesThanAPipeHolds) {
  // 200,000 bytes: far beyond what a pipe buffers before a reader drains it.
  std::string bytes;
  for (int i = 0; i < 40'000; ++i) bytes += "a\x1b[Ax";
  bytes += "\x1b";
  const std::vector<Key> keys = decode_keys(bytes);
  ASSERT_EQ(keys.size(), 120'001u);
  EXPECT_EQ(keys[0], (Key{Key::Kind::text, "a"}));
  EXPECT_EQ(keys[1], (Key{Key::Kind::up, ""}));
  EXPECT_EQ(keys[119'999], (Key{Key::Kind::text, "x"}));
  EXPECT_EQ(keys.back(), (Key{Key::Kind::escape, ""}));
}

}  // namespace
}  // namespace console
