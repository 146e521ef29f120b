// Stored event streams replayed into a manager; the final tree is compared
// with its indented text form in tests/data/steps/<name>.tree.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rovid_uve/utils/rendering/steps/tree_text.hpp"

namespace rovid_uve {
namespace {

const std::string kDataDir = std::string(ZID_TEST_DATA_DIR) + "/steps/";

struct ReplayCase {
  std::string name;
  long long max_steps;
};

std::string replay_text(const ReplayCase& c) {
  StepManager manager(c.max_steps, testing::stepping_clock());
  const int skipped = testing::replay_lines(manager, testing::read_file(kDataDir + c.name + ".jsonl"));
  return "skipped: " + std::to_string(skipped) + "\n" + testing::tree_text(manager);
}

class StepReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(StepReplay, FinalTreeMatchesItsTextForm) {
  const ReplayCase& c = GetParam();
  const std::string actual = replay_text(c);
  if (std::getenv("ZID_UPDATE_STEP_TREES")) {
    std::ofstream(kDataDir + c.name + ".tree", std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, testing::read_file(kDataDir + c.name + ".tree"));
}

INSTANTIATE_TEST_SUITE_P(Streams, StepReplay,
                         ::testing::Values(ReplayCase{"plain_run", 200}, ReplayCase{"tool_aliases", 200},
                                           ReplayCase{"delegation", 200}, ReplayCase{"failures", 200},
                                           ReplayCase{"thinking", 200}, ReplayCase{"server_timing", 200},
                                           ReplayCase{"pruning", 4}, ReplayCase{"parent_loops", 0}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace rovid_uve
