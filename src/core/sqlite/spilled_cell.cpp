#include "core/sqlite/spilled_cell.h"

#include <algorithm>
#include <unordered_set>

#include "core/sqlite/record.h"
#include "core/sqlite/record_normalize.h"
#include "core/sqlite/sqlite_format.h"

namespace scrivel::sqlite {

namespace fmt = sqlite_format;

std::optional<SpilledCellRecord> ReadSpilledCell(Bytes localPart, std::uint32_t firstOverflowPage,
                                                 std::uint64_t payloadSize, std::uint32_t usableSize,
                                                 OverflowPages& overflow) {
  std::vector<std::uint8_t> joined(localPart.begin(), localPart.end());
  // Each page adds `capacity` bytes until the payload is whole, so the walk
  // ends; a page met twice (a loop) breaks the chain.
  const std::size_t capacity = usableSize > fmt::kOverflowPageHeaderSize ? usableSize - fmt::kOverflowPageHeaderSize : 0;
  bool whole = capacity > 0;
  std::unordered_set<std::uint32_t> visited;
  for (std::uint32_t page = firstOverflowPage; whole && joined.size() < payloadSize;) {
    const bool fresh = page != 0 && visited.insert(page).second;
    const std::optional<Bytes> bytes = fresh ? overflow.FreePage(page) : std::nullopt;
    if (!bytes || bytes->size() < usableSize) {
      whole = false;
      break;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(payloadSize - joined.size(), capacity));
    const Bytes part = bytes->subspan(fmt::kOverflowPageHeaderSize, take);  // inside: 4 + take <= usable size
    joined.insert(joined.end(), part.begin(), part.end());
    page = *Read32(*bytes, 0);  // inside: the page holds its 4-byte header
  }
  SpilledCellRecord out;
  if (whole) {
    out.record = std::move(joined);
    return out;
  }
  const auto layout = LiveRecordLayout(joined);
  if (!layout) return std::nullopt;
  std::vector<ColumnValue> columns;
  SerialTypeCursor types{Bytes(joined), layout->typesBegin, layout->typesEnd};
  std::size_t valueOffset = layout->valuesBegin;
  bool lost = false;
  std::uint64_t serialType = 0;
  while (types.Next(&serialType)) {
    if (serialType == fmt::kSerialReserved10 || serialType == fmt::kSerialReserved11) return std::nullopt;
    const std::uint64_t size = SerialTypeValueSize(serialType);
    lost = lost || size > joined.size() - std::min(valueOffset, joined.size());
    columns.push_back(lost ? ColumnValue{} : ColumnValue{serialType, Bytes(joined).subspan(valueOffset, static_cast<std::size_t>(size))});
    valueOffset += static_cast<std::size_t>(size);
  }
  out.partial = true;
  BuildNormalizedRecord(columns, &out.record);
  return out;
}

}  // namespace scrivel::sqlite
