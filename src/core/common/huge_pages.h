// Advice to the kernel about a large block of memory that is about to be
// filled from front to back, such as the list that a table's records are
// decoded into.
#pragma once

#include <cstddef>

namespace scrivel {

// Asks for the block [data, data + bytes) to be backed by huge pages where
// the system allows it (Linux transparent huge pages in "madvise" mode):
// filling 100 MB of records then takes about fifty page faults instead of
// twenty-five thousand. Only the whole 2 MiB stretches inside the block are
// advised; a smaller block, or a system that declines, is left as it is.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace scrivel
