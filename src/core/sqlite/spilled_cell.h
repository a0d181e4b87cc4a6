// The record of a table leaf cell whose payload spilled onto overflow
// pages, read from a freed page or from an older image of a page: by now
// those overflow pages may hold other data (reused for other rows, moved by
// a vacuum). The chain is followed only through the pages OverflowPages
// hands out (free pages, or the pages as an older image's database held
// them); when it reaches one it does not, the values that the local part
// and the pages gave whole are kept, the later ones are NULL, and the
// record is partial, so that no row comes back with another row's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/sqlite/byte_view.h"
#include "core/sqlite/free_space_carver.h"

namespace scrivel::sqlite {

struct SpilledCellRecord {
  std::vector<std::uint8_t> record;  // the payload when whole; else a normalized record (record_normalize.h)
  bool partial = false;
};

// `localPart`: the payload bytes kept on the page; `firstOverflowPage`: the
// page number stored behind them. Nothing when even the record header is
// not whole.
std::optional<SpilledCellRecord> ReadSpilledCell(Bytes localPart, std::uint32_t firstOverflowPage,
                                                 std::uint64_t payloadSize, std::uint32_t usableSize,
                                                 OverflowPages& overflow);

}  // namespace scrivel::sqlite
