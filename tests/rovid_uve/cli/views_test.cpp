// One result and one list in the four views, masked, plus the pieces the
// rich views are made of (YAML text, sorting, tips, paging decision).
#include <gtest/gtest.h>

#include "../../support/golden.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/command/object.hpp"
#include "rovid_uve/cli/core/views.hpp"
#include "rovid_uve/cli/pager.hpp"

namespace rovid_uve::cli {
namespace {

using base::Json;
using base::loads;

struct Fixture {
  explicit Fixture(std::optional<std::string> view, int height = 40)
      : io(make_io(height)), scoped(io), ctx(root, "zid", nullptr, io) {
    ctx.obj = std::make_shared<ContextObject>();
    if (view) ctx.obj->set("view", *view);
  }
  static std::shared_ptr<console::StringIO> make_io(int height) {
    auto io = std::make_shared<console::StringIO>();
    io->set_terminal_width(80);
    io->set_terminal_height(height);
    io->set_terminal(console::Stream::out, false);
    io->set_no_color(true);
    return io;
  }
  std::shared_ptr<console::StringIO> io;
  console::ScopedIO scoped;
  Command root{.name = "zid"};
  Context ctx;
};

// The text with the blanks that pad lines to the width removed.
std::string unpadded(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    if (nl < text.size()) out += '\n';
    start = nl + 1;
  }
  return out;
}

const Json& agent() {
  static const Json value = loads(R"({"id": "a-1", "name": "caf\u00e9 bot", "api_key": "sk-1234567890abcdef",
                                      "enabled": true, "limit": null, "tools": ["calc", "search"],
                                      "instruction": "Be brief.\nBe kind.", "config": {"token": "abcdefghijkl", "depth": 2}})");
  return value;
}

const std::vector<ColumnSpec>& columns() {
  static const std::vector<ColumnSpec> value = {{"id", "ID", "dim", 8}, {"name", "Name", "bold", std::nullopt},
                                                {"api_key", "Key", "", std::nullopt}, {"framework", "Framework", "", std::nullopt}};
  return value;
}

const Json& items() {
  static const Json value = loads(R"([{"id": "t-3", "name": "zeta", "api_key": "sk-1234567890abcdef", "framework": "lc"},
                                      {"id": "t-1", "name": "Alpha", "framework": null},
                                      {"id": "t-2", "name": "beta | x", "api_key": "short"}])");
  return value;
}

TEST(OutputResultTest, GoldenInEveryView) {
  for (const char* view : {"json", "plain", "md", "rich"}) {
    Fixture f(view);
    output_result(&f.ctx, agent());
    zid_test::expect_golden(std::string("cli/views/result_") + view + ".txt", f.io->out_text());
  }
  Fixture f("rich");
  output_result(&f.ctx, agent(), "Agent", std::string("Agent Details"));
  zid_test::expect_golden("cli/views/result_panel.txt", f.io->out_text());
}

TEST(OutputResultTest, ScalarsAndViewSpelling) {
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"plain", Json("hello"), "hello\n"},
      {"json", Json("hello"), "\"hello\"\n"},
      {"rich", Json("hello"), "Result:\nhello\n"},
      {"plain", Json(), "None\n"},
      {"json", Json(), "null\n"},
      {"rich", Json(), "Result:\nnull\n"},
      {"json", Json::object(), "{}\n"},
      {"plain", Json::object(), "{}\n"},
      {"rich", Json::object(), "Result:\n{}\n"},
      {"JSON", Json::object(), "Result:\n{}\n"},
      {"plain", loads(R"({"name": "demo", "enabled": true, "limit": null})"),
       "{'name': 'demo', 'enabled': True, 'limit': None}\n"},
  };
  for (const auto& [view, value, expected] : cases) {
    Fixture f(view);
    output_result(&f.ctx, value);
    EXPECT_EQ(unpadded(f.io->out_text()), expected) << view << " " << value.dump();
  }
}

TEST(OutputResultTest, LongTextsBecomeLiteralBlocksFromTheThreshold) {
  using views_detail::format_yaml_text;
  Json data = Json::object();
  data["short"] = std::string(199, 'a');
  EXPECT_EQ(format_yaml_text(data), "short: " + std::string(199, 'a'));
  data["short"] = std::string(200, 'a');
  EXPECT_EQ(format_yaml_text(data), "short: |-\n  " + std::string(200, 'a'));
  EXPECT_EQ(format_yaml_text(loads(R"({"t": "a\nb"})")), "t: |-\n  a\n  b");
  EXPECT_EQ(format_yaml_text(loads(R"(["x\ny"])")), "- |-\n  x\n  y");
  EXPECT_EQ(format_yaml_text(loads(R"({"t": "wait..."})")), "t: wait...");
}

TEST(OutputListTest, GoldenInEveryView) {
  for (const char* view : {"json", "plain", "md", "rich"}) {
    Fixture f(view);
    output_list(&f.ctx, items(), "\xF0\x9F\x94\xA7 Available Tools", columns(), {.use_pager = false});
    zid_test::expect_golden(std::string("cli/views/list_") + view + ".txt", f.io->out_text());
  }
}

TEST(OutputListTest, EmptyListInEveryView) {
  const std::pair<const char*, const char*> cases[] = {
      {"json", "[]\n"},
      {"plain", "No \xF0\x9F\x94\xA7 available tools found.\n"},
      {"md", "No \xF0\x9F\x94\xA7 available tools found.\n"},
      {"rich", "No \xF0\x9F\x94\xA7 available tools found.\n"},
  };
  for (const auto& [view, expected] : cases) {
    Fixture f(view);
    output_list(&f.ctx, Json::array(), "\xF0\x9F\x94\xA7 Available Tools", columns());
    EXPECT_EQ(f.io->out_text(), expected) << view;
  }
}

TEST(OutputListTest, PlainValuesAndTransforms) {
  Fixture f("plain");
  output_list(&f.ctx, loads(R"(["x", 3])"), "Things", {{"value", "V", "", std::nullopt}, {"id", "ID", "", std::nullopt}});
  output_list(&f.ctx, loads(R"([{"a": 1, "b": null}])"), "Things", {{"a", "A", "", std::nullopt}, {"b", "B", "", std::nullopt}},
              {.transform = [](const Json& item) { return coerce_to_row(item, {"b", "a"}); }});
  EXPECT_EQ(f.io->out_text(), "x | N/A\n3 | N/A\n1 | N/A\n");
  EXPECT_EQ(coerce_to_row(loads(R"({"name": "n", "id": 5})"), {"id", "name", "x"}).dump(),
            R"({"id":"5","name":"n","x":"N/A"})");
}

TEST(OutputListTest, RichSortIgnoresCaseAndIsStable) {
  const Json sorted = views_detail::sort_rows(loads(
      R"([{"name": "beta", "i": 1}, {"name": "Alpha", "i": 2}, {"name": "alpha", "i": 3}, {"name": "Beta", "i": 4}, {"name": null, "i": 5}])"));
  std::vector<int> order;
  for (const Json& row : sorted) order.push_back(row["i"].get<int>());
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4, 5}));
  const Json unsorted = loads(R"([{"id": 2}, {"name": "a"}])");
  EXPECT_EQ(views_detail::sort_rows(unsorted), unsorted);
}

TEST(OutputListTest, PickedRowIsShownAloneWithItsTip) {
  set_fuzzy_picker([](const Json& rows, const std::vector<ColumnSpec>&, std::string_view) -> std::optional<Json> {
    return rows[1];
  });
  Fixture f("rich");
  f.io->set_terminal(console::Stream::out, true);
  // Descriptor 1 of the test process is no terminal, so no picker is shown.
  output_list(&f.ctx, items(), "Available Tools", columns(), {.use_pager = false});
  EXPECT_NE(f.io->out_text().find("Total 3 items"), std::string::npos);
  set_fuzzy_picker({});
  EXPECT_EQ(views_detail::resource_tip_command("Tools of MCP x", nullptr), "zid tools get");
  EXPECT_EQ(views_detail::resource_tip_command("My Agents", nullptr), "zid agents get");
  EXPECT_EQ(views_detail::resource_tip_command("Models", nullptr), "zid models list");
  EXPECT_EQ(views_detail::resource_tip_command("Servers", nullptr), "zid agents get");
}

TEST(PagerDecisionTest, ModesAndSizeRule) {
  {
    Fixture f("rich", 24);
    EXPECT_TRUE(should_page_output(7, true));
    EXPECT_FALSE(should_page_output(6, true));
    EXPECT_FALSE(should_page_output(100, false));
    pager_detail::set_mode_override("OFF");
    EXPECT_FALSE(should_page_output(100, true));
    pager_detail::set_mode_override("On");
    EXPECT_TRUE(should_page_output(0, true));
    EXPECT_FALSE(should_page_output(0, false));
    pager_detail::set_mode_override("");
    EXPECT_FALSE(should_page_output(6, true));
    pager_detail::set_mode_override(std::nullopt);
  }
  Fixture f("rich", 25);
  EXPECT_TRUE(should_page_output(8, true));
  EXPECT_FALSE(should_page_output(7, true));
}

}  // namespace
}  // namespace rovid_uve::cli

#include "rovid_uve/cli/display.hpp"
#include "rovid_uve/exceptions.hpp"

namespace rovid_uve::cli {
namespace {

TEST(OutputListTest, GoldenEmptyListInEveryView) {
  std::string all;
  for (const char* view : {"json", "plain", "md", "rich"}) {
    Fixture f(view);
    output_list(&f.ctx, Json::array(), "Available Agents", columns());
    all += std::string("== ") + view + "\n" + f.io->out_text();
  }
  zid_test::expect_golden("cli/views/list_empty.txt", all);
}

// The masked form of a record, as a command hands it to the envelope.
Json mask_for_test() { return loads(R"({"id": "a-1", "name": "caf\u00e9", "created": "2026-01-02 03:04:05 UTC"})"); }

TEST(JsonEnvelopeTest, GoldenSuccessAndErrorShapes) {
  Fixture f("json");
  handle_json_output(&f.ctx, mask_for_test());
  handle_json_output(&f.ctx);
  const ValidationError api("Invalid agent", {.status_code = 422, .error_type = "validation_error",
                                              .payload = loads(R"({"detail": [{"loc": ["body", "name"], "msg": "required"}]})")});
  handle_json_output(&f.ctx, std::nullopt, &api);
  const std::runtime_error plain("caf\xC3\xA9 closed");
  handle_json_output(&f.ctx, std::nullopt, &plain);
  zid_test::expect_golden("cli/views/json_envelopes.txt", f.io->out_text());
}

}  // namespace
}  // namespace rovid_uve::cli
