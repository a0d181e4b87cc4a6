// A point that one background read of a scan reaches and others wait for
// before they start: the read of the largest database goes first through
// the disk, and the reads of thousands of small files queue behind it
// instead of between its requests.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace scrivel {

// Shut until Open; then open for good.
class PrefetchGate {
 public:
  // Lets every waiting thread, and every later one, go on. Later calls do
  // nothing.
  void Open();
  // Returns once the gate is open.
  void WaitUntilOpen() const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_opened;
  bool m_open = false;
};

// Opens its gate when told to, at the latest when it is destroyed: the read
// that holds it opens the gate on every way out, also a failure or an
// exception, so that no waiting read waits for good.
class PrefetchGateOpener {
 public:
  explicit PrefetchGateOpener(std::shared_ptr<PrefetchGate> gate) : m_gate(std::move(gate)) {}
  PrefetchGateOpener(PrefetchGateOpener&&) = default;
  PrefetchGateOpener& operator=(PrefetchGateOpener&&) = default;
  PrefetchGateOpener(const PrefetchGateOpener&) = delete;
  PrefetchGateOpener& operator=(const PrefetchGateOpener&) = delete;
  ~PrefetchGateOpener() { Open(); }

  void Open() const {
    if (m_gate) m_gate->Open();
  }

 private:
  std::shared_ptr<PrefetchGate> m_gate;  // empty once moved from
};

}  // namespace scrivel
