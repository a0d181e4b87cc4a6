#include "core/common/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace scrivel {

namespace {

// Ten steps give a thread about a tenth of the processor time of a thread
// at the usual priority when both want it, and all of it when the other
// waits.
constexpr int kStepsBehind = 10;
constexpr int kLowestPriority = 19;

}  // namespace

void RunBehindOtherThreads() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, thread, std::min(current + kStepsBehind, kLowestPriority));
}

}  // namespace scrivel
