#include "core/recovery/prefetch_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace scrivel {
namespace {

// A waiting read goes on only once the gate opens, whether the read that
// holds it opens it on purpose or leaves by an exception.
TEST(PrefetchGate, WaitersGoOnWhenTheHolderOpensItOrLeavesAnyWay) {
  for (const bool leavesByException : {false, true}) {
    const auto gate = std::make_shared<PrefetchGate>();
    std::atomic<bool> passed = false;
    std::thread waiter([&] {
      gate->WaitUntilOpen();
      passed = true;
    });
    try {
      const PrefetchGateOpener opener(gate);
      EXPECT_FALSE(passed.load());
      if (leavesByException) throw std::runtime_error("read failed");
      opener.Open();
      opener.Open();  // a second call changes nothing
    } catch (const std::runtime_error&) {
    }
    waiter.join();
    EXPECT_TRUE(passed.load()) << leavesByException;
    gate->WaitUntilOpen();  // a later waiter does not wait
  }
}

}  // namespace
}  // namespace scrivel
