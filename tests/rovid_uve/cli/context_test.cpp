// Reading the command context object, the view, export formats, the palette
// binding and the best-effort check.
#include <gtest/gtest.h>

#include "console/io.hpp"
#include "rovid_uve/cli/context.hpp"
#include "rovid_uve/cli/core.hpp"

namespace rovid_uve::cli {
namespace {

struct Fixture {
  Command command;
  Context ctx{command, "zid", nullptr, std::make_shared<console::StringIO>()};
};

TEST(ContextValueTest, MissingContextObjectOrKeyGivesTheDefault) {
  EXPECT_EQ(get_ctx_value(nullptr, "view"), nullptr);
  EXPECT_EQ(get_ctx_value<std::string>(nullptr, "view", "d"), "d");
  Fixture f;
  EXPECT_EQ(get_ctx_value<std::string>(&f.ctx, "view", "d"), "d") << "no object";
  f.ctx.ensure_object();
  EXPECT_EQ(get_ctx_value<std::string>(&f.ctx, "view", "d"), "d") << "no key";
  f.ctx.obj->set("account_name", std::any());
  const std::any* none = get_ctx_value(&f.ctx, "account_name");
  ASSERT_NE(none, nullptr) << "a present None is not the default";
  EXPECT_FALSE(none->has_value());
  f.ctx.obj->set("timeout", 12.5);
  EXPECT_EQ(get_ctx_value<double>(&f.ctx, "timeout", 0.0), 12.5);
}

TEST(ContextValueTest, TheViewIsTheStoredTextElseRich) {
  EXPECT_EQ(get_view(nullptr), "rich");
  Fixture f;
  EXPECT_EQ(get_view(&f.ctx), "rich");
  f.ctx.ensure_object().set("view", std::string());
  EXPECT_EQ(get_view(&f.ctx), "rich");
  f.ctx.obj->set("view", std::string("md"));
  EXPECT_EQ(get_view(&f.ctx), "md");
}

TEST(ContextValueTest, ViewCallbacksStoreOnlyWhatWasGiven) {
  Fixture f;
  set_view(f.ctx, std::monostate{});
  set_json(f.ctx, false);
  EXPECT_FALSE(f.ctx.obj) << "nothing given, nothing created";
  set_view(f.ctx, std::string("plain"));
  EXPECT_EQ(get_view(&f.ctx), "plain");
  set_json(f.ctx, true);
  EXPECT_EQ(get_view(&f.ctx), "json");
}

TEST(ContextValueTest, OutputFlagsAddTheViewOptionBeforeTheJsonFlag) {
  Command command;
  output_flags(command);
  ASSERT_EQ(command.options.size(), 2u);
  EXPECT_EQ(command.options[0].names, (std::vector<std::string>{"-o", "--output", "--view"}));
  EXPECT_EQ(command.options[0].info.choices, (std::vector<std::string>{"rich", "plain", "json", "md"}));
  EXPECT_EQ(command.options[1].names, (std::vector<std::string>{"--json"}));
  EXPECT_FALSE(command.options[0].assign) << "the command's parameters never see them";
  EXPECT_FALSE(command.options[1].assign);
}

TEST(ExportFormatTest, YamlOnlyForYamlExtensions) {
  const std::pair<const char*, const char*> cases[] = {
      {"agent.yaml", "yaml"}, {"agent.YML", "yaml"},      {"dir/agent.Yaml", "yaml"},
      {"agent.yaml.bak", "json"}, {"agent", "json"},      {"agent.json", "json"},
      {".yaml", "json"},      {"dir.yaml/agent", "json"}, {"agent.txt", "json"},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(detect_export_format(name), format) << name;
}

TEST(SlashBindingTest, BindingsNestAndRestoreEvenOnError) {
  Fixture f;
  bool ran = false;
  bind_slash_session_context(f.ctx, std::string("A"), [&] { ran = true; });
  EXPECT_TRUE(ran) << "without an object the block still runs";
  EXPECT_FALSE(f.ctx.obj);

  f.ctx.ensure_object();
  bind_slash_session_context(f.ctx, std::string("A"), [&] {
    EXPECT_EQ(*f.ctx.obj->get_if<std::string>(kSlashSessionKey), "A");
    EXPECT_THROW(bind_slash_session_context(f.ctx, std::string("B"),
                                            [&]() -> void {
                                              EXPECT_EQ(*f.ctx.obj->get_if<std::string>(kSlashSessionKey), "B");
                                              throw std::runtime_error("inner");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(*f.ctx.obj->get_if<std::string>(kSlashSessionKey), "A");
  });
  EXPECT_FALSE(f.ctx.obj->contains(kSlashSessionKey));

  restore_slash_session_context(*f.ctx.obj, std::any());
  EXPECT_FALSE(f.ctx.obj->contains(kSlashSessionKey));
  restore_slash_session_context(*f.ctx.obj, std::string("C"));
  EXPECT_EQ(*f.ctx.obj->get_if<std::string>(kSlashSessionKey), "C");
}

TEST(BestEffortCheckTest, OnlyCommandErrorsAndExitsPassThrough) {
  EXPECT_NO_THROW(handle_best_effort_check([] { throw base::OSError("connection refused"); }));
  EXPECT_NO_THROW(handle_best_effort_check([] { throw std::runtime_error("bad answer"); }));
  EXPECT_NO_THROW(handle_best_effort_check([] {}));
  EXPECT_THROW(handle_best_effort_check([] { throw CommandError("name taken"); }), CommandError);
  EXPECT_THROW(handle_best_effort_check([] { throw UsageError("bad"); }), UsageError);
  EXPECT_THROW(handle_best_effort_check([] { throw Abort(); }), Abort);
  EXPECT_THROW(handle_best_effort_check([] { throw Exit(1); }), Exit);
}

}  // namespace
}  // namespace rovid_uve::cli
