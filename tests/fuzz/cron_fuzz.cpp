// Cron text of schedules over arbitrary input.
//
// Promises checked:
//   - a text that does not split into five fields at runs of white space
//     fails with ValueError "Invalid cron string: expected 5 fields, got <n>"
//     naming the number of fields, and only with that;
//   - each field of a parsed text is one non-empty word, and all five count
//     as given;
//   - the cron line written back reads as the same schedule, and so does
//     its mapping form (in the cron fields' order).
#include <string>

#include "base/pytext.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/models/schedule.hpp"

using rovid_uve::ScheduleConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::size_t words = base::pytext::split(text).size();
  std::optional<ScheduleConfig> config;
  try {
    config = ScheduleConfig::from_cron_string(text);
  } catch (const base::ValueError& e) {
    FUZZ_CHECK(words != 5 && e.message() == "Invalid cron string: expected 5 fields, got " + std::to_string(words),
               e.message());
    return 0;
  } catch (const std::exception& e) {
    fuzz::fail(std::string("from_cron_string raised ") + typeid(e).name(), e.what());
  }
  FUZZ_CHECK(words == 5, std::string(text));

  const std::string fields[] = {config->minute, config->hour, config->day_of_month, config->month,
                                config->day_of_week};
  for (const auto& field : fields) {
    const auto split = base::pytext::split(field);
    FUZZ_CHECK(split.size() == 1 && split[0] == field, field);
  }
  FUZZ_CHECK(config->model_fields_set.size() == rovid_uve::kCronFields.size(), std::string(text));

  const std::string line = config->to_cron_string();
  std::optional<ScheduleConfig> again;
  FUZZ_CHECK(fuzz::accepts([&] { again = ScheduleConfig::from_cron_string(line); }) && *again == *config, line);
  FUZZ_CHECK(again->to_cron_string() == line, line);

  const base::Json mapping = config->to_json();
  std::size_t i = 0;
  for (auto it = mapping.begin(); it != mapping.end(); ++it, ++i) {
    FUZZ_CHECK(i < rovid_uve::kCronFields.size() && it.key() == rovid_uve::kCronFields[i], it.key());
  }
  std::optional<ScheduleConfig> from_mapping;
  FUZZ_CHECK(fuzz::accepts([&] { from_mapping = ScheduleConfig::from_json(mapping); }) && *from_mapping == *config,
             mapping.dump());
  return 0;
}
