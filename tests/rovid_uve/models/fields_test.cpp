// The shared record reader: mapping checks, discriminators, undeclared keys,
// validators inside converters and lists of records.
#include "rovid_uve/models/_fields.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/record_failures.hpp"

namespace rovid_uve::record_fields {
namespace {

using zid_test::failures_of;
using ::testing::ElementsAre;

// A small record: a required name, a flag, a "kind" discriminator, and a
// size checked by a validator that throws the way record validators do.
struct Item {
  std::string name;
  bool on = false;

  static Item from_json(const base::Json& source, Reader::Source kind = Reader::Source::record) {
    Reader r(source, "Item", kind);
    Item item;
    item.name = r.required("name", as_text).value_or("");
    item.on = r.with_default("on", as_flag, false);
    r.literal("kind", "item");
    r.optional("size", [](const base::Json& v) {
      const auto size = as_int(v);
      if (size < 0) throw base::ValueError("size must not be negative");
      if (size > 9) throw base::TypeError("size is no digit");
      return size;
    });
    r.forbid_extra();
    r.finish();
    return item;
  }
};

TEST(RecordReader, NamesTheRecordOrThePlainMappingForANonObject) {
  EXPECT_THAT(failures_of([] { Item::from_json(base::Json::array()); }),
              ElementsAre(": Input should be a valid dictionary or instance of Item"));
  EXPECT_THAT(failures_of([] { Item::from_json(7, Reader::Source::mapping); }),
              ElementsAre(": Input should be a valid dictionary"));
}

TEST(RecordReader, ReportsEveryFieldInReadingOrderThenUndeclaredKeysInInputOrder) {
  const base::Json source = {{"zz", 1}, {"size", -1}, {"kind", "other"}, {"on", "maybe"}, {"aa", 2}};
  EXPECT_THAT(failures_of([&] { Item::from_json(source); }),
              ElementsAre("name: Field required", "on: Input should be a valid boolean",
                          "kind: Input should be 'item'", "size: Value error, size must not be negative",
                          "zz: Extra inputs are not permitted", "aa: Extra inputs are not permitted"));
  EXPECT_THAT(failures_of([] { Item::from_json({{"name", "n"}, {"kind", nullptr}, {"size", 12}}); }),
              ElementsAre("kind: Input should be 'item'", "size: Type error, size is no digit"));
  EXPECT_THAT(failures_of([] { Item::from_json({{"name", "n"}, {"kind", "item"}, {"on", "yes"}}); }),
              ElementsAre("<built>"));
}

TEST(RecordReader, ListsOfRecordsNameFailuresByPosition) {
  const auto read = [](const base::Json& source) {
    Reader r(source, "Box");
    auto items = r.required("items", [](const base::Json& v) {
      return as_record_list(v, [](const base::Json& e) { return Item::from_json(e); });
    });
    r.finish();
    return items;
  };
  EXPECT_THAT(failures_of([&] { read({{"items", base::Json::array({{{"name", "a"}}, 3, {{"name", 1}}})}}); }),
              ElementsAre("items.1: Input should be a valid dictionary or instance of Item",
                          "items.2.name: Input should be a valid string"));
  EXPECT_THAT(failures_of([&] { read({{"items", "a"}}); }), ElementsAre("items: Input should be a valid list"));
  EXPECT_EQ(read({{"items", base::Json::array({{{"name", "a"}}, {{"name", "b"}}})}})->at(1).name, "b");
}

}  // namespace
}  // namespace rovid_uve::record_fields
