#include "core/common/thread_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace scrivel {
namespace {

int ThisThreadsNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }
int ThisThreadsPolicy() { return ::sched_getscheduler(0); }

// The step back (a higher nice value, batch scheduling) belongs to the
// calling thread alone, and a thread it starts afterwards inherits it.
TEST(ThreadPriority, StepsBackTheCallingThreadOnlyAndIsInherited) {
  const int before = ThisThreadsNice();
  const int policyBefore = ThisThreadsPolicy();
  int lowered = before;
  int inherited = before;
  int loweredPolicy = policyBefore;
  int inheritedPolicy = policyBefore;
  std::thread background([&] {
    RunBehindOtherThreads();
    lowered = ThisThreadsNice();
    loweredPolicy = ThisThreadsPolicy();
    std::thread child([&] {
      inherited = ThisThreadsNice();
      inheritedPolicy = ThisThreadsPolicy();
    });
    child.join();
  });
  background.join();
  EXPECT_EQ(lowered, std::min(before + 10, 19));
  EXPECT_EQ(loweredPolicy, SCHED_BATCH);
  EXPECT_EQ(inherited, lowered);
  EXPECT_EQ(inheritedPolicy, SCHED_BATCH);
  EXPECT_EQ(ThisThreadsNice(), before);
  EXPECT_EQ(ThisThreadsPolicy(), policyBefore);
}

}  // namespace
}  // namespace scrivel
