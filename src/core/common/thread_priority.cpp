#include "core/common/thread_priority.h"

#include <sched.h>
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
  // Batch work: a thread that wakes from a read does not preempt a running
  // one, so the reads of thousands of small files do not keep interrupting
  // the decoding they run beside. The nice value stays as it is.
  const sched_param batch{};
  (void)::sched_setscheduler(static_cast<pid_t>(thread), SCHED_BATCH, &batch);
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, thread, std::min(current + kStepsBehind, kLowestPriority));
}

}  // namespace scrivel
