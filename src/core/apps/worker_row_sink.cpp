#include "core/apps/worker_row_sink.h"

#include <system_error>
#include <utility>

namespace scrivel::apps {

namespace {

// A batch is handed on once its records hold this many bytes: large enough
// that the threads meet rarely, small enough that the copies stay in cache.
constexpr std::size_t kBatchBytes = 256 * 1024;
// Batches that may wait for the worker before the caller waits in turn.
constexpr std::size_t kMaxQueuedBatches = 4;

}  // namespace

WorkerRowSink::WorkerRowSink(sqlite::RowSink& target) : m_target(target) {
  try {
    m_worker = std::thread([this] { RunWorker(); });
  } catch (const std::system_error&) {
    // No thread to be had: the rows go to the target on the caller's thread.
  }
}

WorkerRowSink::~WorkerRowSink() { Finish(); }

void WorkerRowSink::OnRow(const sqlite::RecoveredTable& table, const sqlite::RecoveredRow& row) {
  if (!m_worker.joinable()) {
    m_target.OnRow(table, row);
    return;
  }
  if (m_filling.bytes.empty()) m_filling.bytes.reserve(kBatchBytes);
  HeldRow held{&table, row, m_filling.bytes.size(), row.record.size()};
  held.row.record = {};
  m_filling.bytes.insert(m_filling.bytes.end(), row.record.begin(), row.record.end());
  m_filling.rows.push_back(held);
  if (m_filling.bytes.size() >= kBatchBytes) Queue(std::exchange(m_filling, {}));
}

void WorkerRowSink::ExpectRows(std::size_t count) {
  if (!m_worker.joinable()) {
    m_target.ExpectRows(count);
    return;
  }
  m_filling.expectedRows = count;
}

void WorkerRowSink::Finish() {
  if (!m_worker.joinable()) return;
  if (!m_filling.rows.empty() || m_filling.expectedRows != 0) Queue(std::exchange(m_filling, {}));
  {
    const std::lock_guard lock(m_mutex);
    m_noMoreRows = true;
  }
  m_changed.notify_all();
  m_worker.join();
}

void WorkerRowSink::Queue(Batch batch) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queued.size() < kMaxQueuedBatches; });
    m_queued.push_back(std::move(batch));
  }
  m_changed.notify_all();
}

void WorkerRowSink::RunWorker() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_queued.empty() || m_noMoreRows; });
      if (m_queued.empty()) return;  // no more rows, and all delivered
      batch = std::move(m_queued.front());
      m_queued.pop_front();
    }
    m_changed.notify_all();  // there is room for another batch
    Deliver(batch);
  }
}

void WorkerRowSink::Deliver(const Batch& batch) {
  if (batch.expectedRows != 0) m_target.ExpectRows(batch.expectedRows);
  for (const HeldRow& held : batch.rows) {
    sqlite::RecoveredRow row = held.row;
    row.record = sqlite::Bytes(batch.bytes).subspan(held.recordOffset, held.recordSize);
    m_target.OnRow(*held.table, row);
  }
}

}  // namespace scrivel::apps
