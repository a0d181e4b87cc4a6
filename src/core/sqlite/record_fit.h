// Whether a record can be a row of a table, judged by its table's CREATE
// TABLE statement. Used on every record not read from a live cell, so that
// bytes which merely look like a record are not reported as a row.
#pragma once

#include <cstddef>
#include <optional>

#include "core/sqlite/byte_view.h"
#include "core/sqlite/record.h"
#include "core/sqlite/schema.h"

namespace scrivel::sqlite {

// True when every value of the record lies inside `bytes` and is of a kind
// its column can hold: the INTEGER PRIMARY KEY column stores NULL, a NOT
// NULL column holds no NULL, a column of text affinity never holds a number (SQLite turns numbers stored there
// into text; blobs stay blobs), a column of integer, real or numeric
// affinity holds no blob. Stores the offset one past the record's last
// value in `*valuesEnd` when given.
bool KindsFitShape(Bytes bytes, const RecordLayout& layout, const TableShape& shape, std::size_t* valuesEnd = nullptr);

// What every table asks of a complete record (header-size varint first)
// before its kinds are compared: its values end exactly at its end and its
// texts are well-formed UTF-8 without NUL characters. Checked once per
// record, however many tables are then tried.
struct SoundRecord {
  RecordLayout layout;
  std::size_t columnCount = 0;
};
std::optional<SoundRecord> CheckRecord(Bytes record);

// True when the sound record has from `fewestColumns` to as many values as
// the table has columns and its values fit the columns (KindsFitShape).
bool SoundRecordFitsShape(Bytes record, const SoundRecord& sound, const TableShape& shape, std::size_t fewestColumns);

// CheckRecord and SoundRecordFitsShape in one call.
bool RecordFitsShape(Bytes record, const TableShape& shape, std::size_t fewestColumns);

}  // namespace scrivel::sqlite
