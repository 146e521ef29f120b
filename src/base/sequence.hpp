// Indexing the way a Python list is indexed, for the read-only result pages
// of the SDK.
#pragma once

#include <cstddef>
#include <vector>

#include "base/errors.hpp"

namespace base {

// items[index]; a negative index counts from the end (-1 is the last);
// IndexError "list index out of range" outside the items.
template <class T>
const T& list_at(const std::vector<T>& items, long long index) {
  const auto n = static_cast<long long>(items.size());
  if (index < 0) index += n;
  if (index < 0 || index >= n) throw IndexError("list index out of range");
  return items[static_cast<std::size_t>(index)];
}

}  // namespace base
