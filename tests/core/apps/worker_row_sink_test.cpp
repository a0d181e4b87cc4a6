#include "core/apps/worker_row_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace scrivel::apps {
namespace {

// What a sink saw of one row: every field, the record's bytes copied.
struct SeenRow {
  const sqlite::RecoveredTable* table;
  std::uint32_t pageNumber;
  sqlite::RowSource source;
  bool deleted;
  bool partial;
  std::optional<std::int64_t> rowId;
  std::vector<std::uint8_t> record;
  std::thread::id thread;

  bool operator==(const SeenRow& other) const {
    return table == other.table && pageNumber == other.pageNumber && source == other.source &&
           deleted == other.deleted && partial == other.partial && rowId == other.rowId && record == other.record;
  }
};

class RecordingSink : public sqlite::RowSink {
 public:
  void OnRow(const sqlite::RecoveredTable& table, const sqlite::RecoveredRow& row) override {
    rows.push_back({&table, row.pageNumber, row.source, row.deleted, row.partial, row.rowId,
                    {row.record.begin(), row.record.end()}, std::this_thread::get_id()});
  }
  std::vector<SeenRow> rows;
};

// Rows of every kind and size, from empty to larger than a batch, each
// handed over with bytes that the caller overwrites right after the call,
// as the engine's buffers are: the target must see them all, in order, with
// their own bytes, on another thread.
TEST(WorkerRowSinkTest, DeliversEveryRowInOrderWithItsOwnBytes) {
  sqlite::RecoveredTable first;
  sqlite::RecoveredTable second;
  const std::vector<std::size_t> sizes = {0, 1, 7, 300, 70'000, 1'000'000, 3, 0, 65'536};
  RecordingSink direct;
  RecordingSink target;
  {
    WorkerRowSink worker(target);
    std::vector<std::uint8_t> buffer;
    for (int repeat = 0; repeat < 20; ++repeat) {
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        buffer.assign(sizes[i], static_cast<std::uint8_t>(repeat * 16 + i));
        sqlite::RecoveredRow row;
        row.pageNumber = static_cast<std::uint32_t>(repeat * 100 + i);
        row.source = i % 2 ? sqlite::RowSource::kFreeBlock : sqlite::RowSource::kCell;
        row.deleted = i % 2 == 1;
        row.partial = i % 3 == 2;
        if (i % 4 != 3) row.rowId = -static_cast<std::int64_t>(i) * repeat;
        row.record = buffer;
        const sqlite::RecoveredTable& table = i % 2 ? second : first;
        direct.OnRow(table, row);
        worker.OnRow(table, row);
        buffer.assign(buffer.size(), 0xEE);
      }
    }
    worker.Finish();
    worker.Finish();  // a second call does nothing
  }
  ASSERT_EQ(target.rows.size(), direct.rows.size());
  for (std::size_t i = 0; i < direct.rows.size(); ++i) {
    EXPECT_EQ(target.rows[i], direct.rows[i]) << "row " << i;
    EXPECT_NE(target.rows[i].thread, std::this_thread::get_id()) << "row " << i;
  }
}

// A sink that is given no row, or is left without Finish, ends cleanly.
TEST(WorkerRowSinkTest, EndsWithoutRowsAndWithoutFinish) {
  RecordingSink target;
  { WorkerRowSink unused(target); }
  EXPECT_TRUE(target.rows.empty());
  sqlite::RecoveredTable table;
  {
    WorkerRowSink worker(target);
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    sqlite::RecoveredRow row;
    row.record = bytes;
    worker.OnRow(table, row);
  }
  ASSERT_EQ(target.rows.size(), 1u);
  EXPECT_EQ(target.rows[0].record, (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace scrivel::apps
