#include "core/recovery/prefetch_gate.h"

namespace scrivel {

void PrefetchGate::Open() {
  {
    const std::lock_guard lock(m_mutex);
    if (m_open) return;
    m_open = true;
  }
  m_opened.notify_all();
}

void PrefetchGate::WaitUntilOpen() const {
  std::unique_lock lock(m_mutex);
  m_opened.wait(lock, [this] { return m_open; });
}

}  // namespace scrivel
