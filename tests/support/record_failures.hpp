// What a typed record's build reports: each failing field as "loc: message".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/record.hpp"

namespace zid_test {

// The failures of `build`, in the order reported; {"<built>"} when it built.
inline std::vector<std::string> failures_of(const std::function<void()>& build) {
  try {
    build();
  } catch (const base::RecordValidationError& e) {
    std::vector<std::string> out;
    for (const auto& err : e.errors()) out.push_back(err.loc + ": " + err.message);
    return out;
  }
  return {"<built>"};
}

}  // namespace zid_test
