// Removing records from an assembly's list by position, when the test of a
// record needs the whole list (an index of it) and so cannot run while the
// list is being compacted.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace scrivel::apps {

// Removes the records whose position is set in `marked` (one flag per
// record) and keeps the others in their order.
template <typename Record>
void EraseMarked(std::vector<Record>& records, const std::vector<bool>& marked) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (marked[i]) continue;
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
}

}  // namespace scrivel::apps
