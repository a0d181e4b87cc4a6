#include "core/sqlite/record_fit.h"

#include <string_view>

#include "core/common/utf8.h"

namespace scrivel::sqlite {

namespace {

// Whether column `column` of `shape` can hold a value of `serialType` by
// its kind (see KindsFitShape); columns the shape does not declare take
// anything. The kind follows from the serial type alone.
inline bool KindFits(std::uint64_t serialType, const TableShape& shape, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= shape.affinities.size()) return true;
  if (column == shape.rowIdColumn) return serialType == 0;
  const auto index = static_cast<std::size_t>(column);
  if (serialType == 0) return index >= shape.notNull.size() || !shape.notNull[index];  // NOT NULL holds no NULL
  const bool number = serialType >= 1 && serialType <= 9;  // integers, the real (7), the constants 0 and 1
  const bool blob = serialType >= 12 && serialType % 2 == 0;
  switch (shape.affinities[index]) {
    case ColumnAffinity::kText: return !number;
    case ColumnAffinity::kInteger:
    case ColumnAffinity::kReal:
    case ColumnAffinity::kNumeric: return !blob;
    case ColumnAffinity::kBlob: return true;
  }
  return true;
}

}  // namespace

bool KindsFitShape(Bytes bytes, const RecordLayout& layout, const TableShape& shape,
                   std::size_t* valuesEnd) {
  bool fits = true;
  const bool complete = ForEachColumn(bytes, layout, [&](int column, const ColumnValue& value) {
    fits = fits && KindFits(value.serialType, shape, column);
  }, valuesEnd);
  return complete && fits;
}

std::optional<SoundRecord> CheckRecord(Bytes record) {
  const auto layout = LiveRecordLayout(record);
  if (!layout) return std::nullopt;
  std::size_t count = 0;
  bool sound = true;
  std::size_t valuesEnd = 0;
  const bool complete = ForEachColumn(record, *layout, [&](int, const ColumnValue& value) {
    ++count;
    if (!sound || !value.IsText()) return;
    const std::string_view text = value.Text();
    sound = IsValidUtf8(text) && text.find('\0') == std::string_view::npos;
  }, &valuesEnd);
  if (!complete || !sound || valuesEnd != record.size()) return std::nullopt;
  return SoundRecord{*layout, count};
}

// A sound record's values are known to lie inside it, so its kinds are
// compared by serial type alone, without finding each value.
bool SoundRecordFitsShape(Bytes record, const SoundRecord& sound, const TableShape& shape, std::size_t fewestColumns) {
  if (sound.columnCount < fewestColumns || sound.columnCount > shape.columns.size()) return false;
  SerialTypeCursor types{record, sound.layout.typesBegin, sound.layout.typesEnd};
  int column = sound.layout.firstColumn;
  std::uint64_t serialType = 0;
  while (types.Next(&serialType)) {
    if (!KindFits(serialType, shape, column)) return false;
    ++column;
  }
  return true;
}

bool RecordFitsShape(Bytes record, const TableShape& shape, std::size_t fewestColumns) {
  const auto sound = CheckRecord(record);
  return sound && SoundRecordFitsShape(record, *sound, shape, fewestColumns);
}

}  // namespace scrivel::sqlite
