#include "core/common/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace scrivel {
namespace {

int ThisThreadsNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The step back belongs to the calling thread alone, and a thread it
// starts afterwards inherits it.
TEST(ThreadPriority, StepsBackTheCallingThreadOnlyAndIsInherited) {
  const int before = ThisThreadsNice();
  int lowered = before;
  int inherited = before;
  std::thread background([&] {
    RunBehindOtherThreads();
    lowered = ThisThreadsNice();
    std::thread child([&] { inherited = ThisThreadsNice(); });
    child.join();
  });
  background.join();
  EXPECT_EQ(lowered, std::min(before + 10, 19));
  EXPECT_EQ(inherited, lowered);
  EXPECT_EQ(ThisThreadsNice(), before);
}

}  // namespace
}  // namespace scrivel
