// The command package's registry of modules loaded by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/cli/commands.hpp"

namespace rovid_uve::cli::commands {
namespace {

using ::testing::ThrowsMessage;

int transcripts_loads = 0;

std::shared_ptr<const Module> load_transcripts() {
  ++transcripts_loads;
  return std::make_shared<Module>(Module{"rovid_uve.cli.commands.transcripts", {}});
}

TEST(CommandPackageTest, NamesOutsideTheListAreMissingAttributes) {
  for (const char* name : {"accounts", "Agents", "shared", ""}) {
    EXPECT_THAT([&] { get(name); },
                ThrowsMessage<base::AttributeError>(std::string("module 'rovid_uve.cli.commands' has no attribute '") +
                                                    name + "'"));
  }
}

TEST(CommandPackageTest, AModuleNotBuiltInFailsToLoadEveryTime) {
  for (int i = 0; i < 2; ++i)
    EXPECT_THAT([] { get("agents"); },
                ThrowsMessage<base::ModuleNotFoundError>("No module named 'rovid_uve.cli.commands.agents'"));
}

TEST(CommandPackageTest, AModuleIsLoadedOnceAndKept) {
  detail::set_loader("transcripts", load_transcripts);
  transcripts_loads = 0;
  const auto first = get("transcripts");
  const auto second = get("transcripts");
  EXPECT_EQ(first, second);
  EXPECT_EQ(transcripts_loads, 1);
  EXPECT_EQ(first->name, "rovid_uve.cli.commands.transcripts");
  detail::set_loader("transcripts", nullptr);
}

TEST(CommandPackageTest, TheConfigureModuleHoldsTheWizardAndTheLegacyGroup) {
  const auto module = get("configure");
  EXPECT_EQ(module->name, "rovid_uve.cli.commands.configure");
  std::vector<std::string> names;
  for (const auto& command : module->commands) names.push_back(command->name);
  EXPECT_EQ(names, (std::vector<std::string>{"configure", "config"}));
  ASSERT_TRUE(module->commands[1]->find_subcommand("configure"));
}

TEST(CommandPackageTest, TheListingHoldsEachNameOnceInOrder) {
  const std::vector<std::string> expected{"agents", "configure", "mcps", "models", "tools", "transcripts", "update"};
  EXPECT_EQ(listing(), expected);
  detail::set_loader("update", [] { return std::make_shared<const Module>(Module{"rovid_uve.cli.commands.update", {}}); });
  get("update");
  EXPECT_EQ(listing(), expected);
  detail::set_loader("update", nullptr);
}

}  // namespace
}  // namespace rovid_uve::cli::commands
