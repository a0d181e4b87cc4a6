// A row sink that hands the rows of a recovery to another sink on a worker
// thread, in the order they come, so that decoding a large table overlaps
// the engine's reading of its cells and free space. The engine's bytes are
// valid only during its call, so each row is copied into a batch; a few
// batches at most wait at a time, which keeps the copies small next to the
// table.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/sqlite/database_recovery.h"

namespace scrivel::apps {

class WorkerRowSink : public sqlite::RowSink {
 public:
  // Starts the worker thread; `target` receives every row on it (or on the
  // caller's thread, when no thread can be started).
  explicit WorkerRowSink(sqlite::RowSink& target);
  ~WorkerRowSink() override;  // finishes (see Finish)

  WorkerRowSink(const WorkerRowSink&) = delete;
  WorkerRowSink& operator=(const WorkerRowSink&) = delete;

  void OnRow(const sqlite::RecoveredTable& table, const sqlite::RecoveredRow& row) override;
  // Handed on to `target` before the rows that follow it.
  void ExpectRows(std::size_t count) override;

  // Hands on the rows still held and waits until `target` has had them
  // all; the target's results may be read after it. Later calls do nothing.
  void Finish();

 private:
  // A row as the engine gave it, with its record copied into the batch.
  struct HeldRow {
    const sqlite::RecoveredTable* table;
    sqlite::RecoveredRow row;  // its record left empty
    std::size_t recordOffset;  // where the record's bytes lie in the batch's bytes
    std::size_t recordSize;
  };
  struct Batch {
    std::size_t expectedRows = 0;  // for the target's ExpectRows before the rows; 0 = nothing said
    std::vector<HeldRow> rows;
    std::vector<std::uint8_t> bytes;
  };

  void Queue(Batch batch);
  void RunWorker();
  void Deliver(const Batch& batch);

  sqlite::RowSink& m_target;
  Batch m_filling;  // filled by the caller's thread only
  std::mutex m_mutex;
  std::condition_variable m_changed;  // a batch queued or taken, or the end
  std::deque<Batch> m_queued;
  bool m_noMoreRows = false;
  std::thread m_worker;  // not joinable when no thread could be started, or once finished
};

}  // namespace scrivel::apps
