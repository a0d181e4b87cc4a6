#include "core/common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace scrivel {

void AdviseHugePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePageSize = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  if (bytes < kHugePageSize || begin > UINTPTR_MAX - bytes) return;
  const std::uintptr_t firstWhole = (begin + kHugePageSize - 1) & ~(kHugePageSize - 1);
  const std::uintptr_t endOfWhole = (begin + bytes) & ~(kHugePageSize - 1);
  if (endOfWhole <= firstWhole) return;
  // Advice only: a failure (no huge page support) changes nothing.
  (void)madvise(reinterpret_cast<void*>(firstWhole), endOfWhole - firstWhole, MADV_HUGEPAGE);
}

}  // namespace scrivel
