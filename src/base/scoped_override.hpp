// A test seam put back when the scope ends: ScopedOverride sets a variable
// (a process-wide switch, a replaceable hook) to a new value and restores
// the old one when it goes, also when the scope is left by an exception.
//
//   base::ScopedOverride rich(RICH_AVAILABLE, false);
//   base::ScopedOverride lookup(distribution_version_lookup(), DistributionVersionLookup(fake));
#pragma once

#include <utility>

namespace base {

template <typename T>
class [[nodiscard]] ScopedOverride {
 public:
  ScopedOverride(T& target, T value) : target_(target), saved_(std::exchange(target, std::move(value))) {}
  ~ScopedOverride() { target_ = std::move(saved_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace base
