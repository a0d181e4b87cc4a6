// The engine's order of work (database_recovery.h):
//
//   Open      the file (and its WAL), the schema's tables, the page map
//             (page_map.h: the trees' upper levels; their leaf level is
//             taken unread), the dropped tables (dropped_tables.h)
//   first     one pass over every page of the last committed state and every
//   Recover   older page image, collecting the deleted rows of all tables;
//             it confirms each leaf the map took unread, and when one is no
//             such leaf, maps again reading every page and starts afresh:
//
//     page                        what is read                       shapes tried
//     table leaf of table T       free space (free_space_carver.h)   T, then dropped tables
//     table interior of table T   free space (its days as a leaf)    T, then dropped tables
//     freelist leaf               its cells, then its free space     every table; for the free
//                                                                    space, the table all its
//                                                                    cells name, when one does
//     freelist trunk              behind its leaf list               every table
//     page nothing points at      as a freelist leaf                 every table
//     older image (WAL, journal)  its cells, then its free space     the table all its cells fit
//                                                                    (the most typed one), else
//                                                                    its page's table; the free
//                                                                    space as its cells' table's,
//                                                                    as a free page without cells
//
//             the pass also notes the range of each column's integers in the
//             live cells (live_value_ranges.h); at its end, the whole records
//             of freed pages that fit several tables of their column count go
//             to the table whose live numbers are closest. The deleted rows
//             wait in a spill file (deleted_rows.h, spill_file.h), the first
//             megabytes of it in memory.
//
//   each      the table's live rows in key order (their hashes remembered),
//   Recover   then its deleted rows that are no copy of a live one
#include "core/sqlite/database_recovery.h"

#include <algorithm>
#include <cctype>

#include "core/common/result_codes.h"
#include "core/sqlite/cell_payload.h"
#include "core/sqlite/column_fit.h"
#include "core/sqlite/deleted_rows.h"
#include "core/sqlite/dropped_tables.h"
#include "core/sqlite/free_space_carver.h"
#include "core/sqlite/live_value_ranges.h"
#include "core/sqlite/page_header.h"
#include "core/sqlite/page_map.h"
#include "core/sqlite/page_read_ahead.h"
#include "core/sqlite/record.h"
#include "core/sqlite/record_fit.h"
#include "core/sqlite/spilled_cell.h"
#include "core/sqlite/sqlite_format.h"

namespace scrivel::sqlite {

namespace {

bool DeclaresWithoutRowId(const std::string& sql) {
  std::string upper(sql);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  return upper.find("WITHOUT ROWID") != std::string::npos;
}

// Where carved records of an older page image are reported: rows of its
// cells keep the image's source; its free space is "wal-freeblock" for a
// WAL frame and "journal" for a journal record.
RowSource FreeSpaceSourceOfImage(RowSource imageSource) {
  return imageSource == RowSource::kJournal ? RowSource::kJournal : RowSource::kWalFreeBlock;
}

// Hands the carver the freed pages a spilled record may continue on: the
// freelist leaves, taken from the last run of `recentPages` when it holds
// them. A returned view is valid until the next call.
class FreelistOverflowPages : public OverflowPages {
 public:
  FreelistOverflowPages(const SqliteReader& reader, const PageMap& map, const PageReadAhead* recentPages)
      : m_reader(reader), m_map(map), m_recentPages(recentPages) {}
  std::optional<Bytes> FreePage(std::uint32_t pageNumber) override {
    if (pageNumber == 0 || m_map.Role(pageNumber - 1) != PageRole::kFreelistLeaf) return std::nullopt;
    if (Bytes held; m_recentPages && m_recentPages->Holds(pageNumber - 1, &held)) return held;
    m_page.resize(m_reader.PageSize());
    if (m_reader.ReadPage(pageNumber - 1, m_page)) return std::nullopt;
    return Bytes(m_page);
  }

 private:
  const SqliteReader& m_reader;
  const PageMap& m_map;
  const PageReadAhead* m_recentPages;
  std::vector<std::uint8_t> m_page;
};

// Hands a cell of an older page image the pages its payload spilled onto
// as they were in the database the image was a page of: there the cell was
// live, so its chain was whole and its own.
class OverflowPagesAsOfImage : public OverflowPages {
 public:
  OverflowPagesAsOfImage(const SqliteReader& reader, const PageImage& image) : m_reader(reader), m_image(image) {}
  std::optional<Bytes> FreePage(std::uint32_t pageNumber) override {
    if (pageNumber == 0) return std::nullopt;
    m_page.resize(m_reader.PageSize());
    if (m_reader.ReadPageAsOf(m_image, pageNumber - 1, m_page)) return std::nullopt;
    return Bytes(m_page);
  }

 private:
  const SqliteReader& m_reader;
  const PageImage& m_image;
  std::vector<std::uint8_t> m_page;
};

// True when every value of the complete record is of its column's own
// kind (column_fit.h).
bool AllValuesTypical(Bytes record, const TableShape& shape) {
  const auto layout = LiveRecordLayout(record);
  if (!layout) return false;
  bool typical = true;
  const bool complete = ForEachColumn(record, *layout, [&](int column, const ColumnValue& value) {
    if (static_cast<std::size_t>(column) >= shape.columns.size() || value.IsNull()) return;
    typical = typical && FitOfValue(value, shape, column) == ColumnFit::kTypical;
  });
  return complete && typical;
}

// True when some value of the record says something: a number other than
// zero, or a text or blob with a byte other than zero. Free space that
// secure_delete or a new page left zeroed reads as records of NULLs and
// zero-filled blobs, which are not rows.
bool HoldsInformation(Bytes record) {
  const auto layout = LiveRecordLayout(record);
  if (!layout) return false;
  bool informative = false;
  (void)ForEachColumn(record, *layout, [&](int, const ColumnValue& value) {
    if (value.IsNull()) return;
    informative = informative || std::any_of(value.bytes.begin(), value.bytes.end(), [](std::uint8_t b) { return b != 0; }) ||
                  value.serialType == 9;
  });
  return informative;
}

// The shape of a table of the schema. SQLite's own sqlite_sequence is
// declared without types, "(name,seq)", yet always holds a table's name and
// the largest row id it handed out: read so, the rows of other two-column
// tables on freed pages are not taken for its rows.
TableShape ShapeOfSchemaTable(const SchemaEntry& entry) {
  TableShape shape = ShapeOf(entry.sql);
  const bool sequence = entry.name == "sqlite_sequence" && shape.columns.size() == 2 && shape.affinities.size() == 2;
  if (sequence) shape.affinities = {ColumnAffinity::kText, ColumnAffinity::kInteger};
  return shape;
}

RecoveredRow AsRecoveredRow(const DeletedRow& found) {
  RecoveredRow row;
  row.pageNumber = found.pageNumber;
  row.source = found.source;
  row.deleted = true;
  row.partial = found.partial;
  row.rowId = found.rowId;
  row.record = found.record;
  return row;
}

}  // namespace

struct DatabaseRecovery::State {
  SqliteReader reader;
  RecoveryOptions options;
  std::vector<RecoveredTable> tables;
  std::size_t liveTableCount = 0;    // tables [0, liveTableCount) have a b-tree; the schema's tree is owner liveTableCount
  std::vector<TreeRoot> roots;  // of the tables, the schema and the indexes
  PageMap map;
  std::vector<PageDamage> pageDamage;
  std::vector<DamagedPage> damage;
  bool searched = false;
  SpillFile spill;                       // the deleted records found, until each table's turn
  std::vector<DeletedRowStore> deleted;  // by table index
  std::vector<std::size_t> leafCells;    // by table index: the cells of its leaves the search read
  DeletedRowStore lostAndFound{spill};
  // Whole records of freed pages that fit several tables of their column
  // count, until the live value ranges tell them apart at the search's end.
  DeletedRowStore undecided{spill};
  std::optional<LiveValueRanges> liveRanges;
  std::vector<bool> sharesColumnCount;  // by table: another table has its column count (the ranges matter)
  std::vector<std::size_t> sharedColumnCounts;  // the column counts of more than one table
  // Shapes handed to the carver: every table, and per live table itself
  // followed by the dropped tables; with the table index of each shape.
  std::vector<TableShape> allShapes;
  std::vector<std::size_t> allShapeTables;
  std::vector<std::vector<TableShape>> ownShapes;
  std::vector<std::vector<std::size_t>> ownShapeTables;
  std::vector<std::uint8_t> page;
  std::vector<CarvedRecord> carved;
  std::vector<int> fitting;  // scratch of TablesOfItsCount

  void ListTables();
  void PrepareShapes();
  void Search();
  // Searches every page once, in file order; false when a page the map
  // took for a leaf unread is none (the search is then not finished).
  bool SearchEveryPage();
  // Whether Search reads the page: table leaves and interior pages of live
  // tables, freelist pages and pages no b-tree uses.
  bool IsSearched(std::uint32_t pageIndex) const;
  // Searches one page; false when the map took it for a leaf unread and
  // it is none.
  bool SearchPage(std::uint32_t pageIndex, PageReadAhead& pages);
  // Reads the cells of a freed page or an older image; a payload that
  // spilled is joined from the pages `overflow` hands out.
  int ReadCellsOf(Bytes page, std::uint32_t pageNumber, const PageHeader& header, RowSource source, int owner,
                  bool ownerSure, OverflowPages& overflow);
  // Takes overflow pages from the last run of `recentPages` when it holds them.
  void CarveFreeSpace(Bytes page, std::uint32_t pageNumber, const PageHeader* header, int owner,
                      std::optional<RowSource> sourceOverride, const PageReadAhead* recentPages);
  void Keep(int table, const DeletedRow& row);
  int TableForRecord(Bytes record, int owner, bool ownerSure);
  // Fills `fitting` (a scratch vector, most records meet one table).
  const std::vector<int>& TablesOfItsCount(Bytes record);
  const std::vector<int>& TablesOfItsCount(Bytes record, const SoundRecord& sound);
  bool FitsSeveralTables(Bytes record);
  int TableOfUnscoredRecord(Bytes record);
  int TableOfEveryCell(Bytes page, const PageHeader& header, int owner);
  int TableByLiveRanges(Bytes record);
  void SettleUndecided();
  void NoteDamage();
};

void DatabaseRecovery::State::ListTables() {
  tables.clear();
  std::vector<SchemaEntry> entries;
  if (const std::error_code rc = ReadSchema(reader, &entries); rc)
    pageDamage.push_back({1, "the schema cannot be read in full: " + rc.message()});
  for (const SchemaEntry& entry : entries) {
    if (entry.type != "table" || entry.rootPage == 0) continue;
    RecoveredTable table;
    table.name = entry.name;
    table.shape = ShapeOfSchemaTable(entry);
    table.withoutRowId = DeclaresWithoutRowId(entry.sql);
    table.rootPage = entry.rootPage;
    tables.push_back(std::move(table));
  }
  liveTableCount = tables.size();

  roots.clear();
  for (std::size_t i = 0; i < tables.size(); ++i) roots.push_back({tables[i].rootPage, static_cast<int>(i)});
  // The schema's leaves are read at once: the dropped tables below come from them.
  roots.push_back({1, static_cast<int>(liveTableCount), true});
  for (const SchemaEntry& entry : entries)
    if (entry.type == "index" && entry.rootPage != 0) roots.push_back({entry.rootPage, -1});
  // The search reads every leaf anyway, and confirms the leaves the map
  // takes unread (Search); a walk of live rows alone reads them all here.
  map.Build(reader, roots, &pageDamage, options.liveOnly ? LeafReading::kReadEveryPage : LeafReading::kAssumeLeafLevel);

  std::vector<RecoveredTable> dropped =
      FindDroppedTables(reader, map.RowPagesOf(static_cast<int>(liveTableCount)), tables);
  for (RecoveredTable& table : dropped) tables.push_back(std::move(table));
  deleted.clear();
  deleted.reserve(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) deleted.emplace_back(spill);
}

void DatabaseRecovery::State::PrepareShapes() {
  // A table whose CREATE TABLE names no columns (a damaged statement) has
  // no shape to recognise its records by: it is left out, so that it takes
  // no record from the tables that have one.
  allShapes.clear();
  allShapeTables.clear();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].shape.columns.empty()) continue;
    allShapes.push_back(tables[i].shape);
    allShapeTables.push_back(i);
  }
  sharesColumnCount.assign(tables.size(), false);
  sharedColumnCounts.clear();
  for (std::size_t i = 0; i < tables.size(); ++i)
    for (std::size_t j = 0; j < tables.size(); ++j)
      if (i != j && tables[i].shape.columns.size() == tables[j].shape.columns.size()) sharesColumnCount[i] = true;
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (sharesColumnCount[i]) sharedColumnCounts.push_back(tables[i].shape.columns.size());
  ownShapes.assign(liveTableCount, {});
  ownShapeTables.assign(liveTableCount, {});
  for (std::size_t owner = 0; owner < liveTableCount; ++owner) {
    ownShapes[owner].push_back(tables[owner].shape);
    ownShapeTables[owner].push_back(owner);
    for (std::size_t i = liveTableCount; i < tables.size(); ++i) {
      if (tables[i].shape.columns.empty()) continue;
      ownShapes[owner].push_back(tables[i].shape);
      ownShapeTables[owner].push_back(i);
    }
  }
}

// The table a record with an intact header belongs to: `owner` when it
// fits that table (when the page surely is the owner's, also with fewer
// values: rows written before columns were added), else the first table
// of exactly its column count that it fits; -1 when it fits none. An older
// image's page may have belonged to another table then (a dropped one),
// so its owner is not sure.
int DatabaseRecovery::State::TableForRecord(Bytes record, int owner, bool ownerSure) {
  const auto sound = CheckRecord(record);
  if (!sound) return -1;
  if (owner >= 0 && static_cast<std::size_t>(owner) < liveTableCount) {
    const TableShape& shape = tables[static_cast<std::size_t>(owner)].shape;
    if (SoundRecordFitsShape(record, *sound, shape, ownerSure ? 1 : shape.columns.size())) return owner;
  }
  const std::vector<int>& tables = TablesOfItsCount(record, *sound);
  return tables.empty() ? -1 : tables.front();
}

// True when the record fits more than one table of its column count.
bool DatabaseRecovery::State::FitsSeveralTables(Bytes record) {
  const auto count = CountSerialTypes(record);
  const bool shared = count && std::find(sharedColumnCounts.begin(), sharedColumnCounts.end(), *count) != sharedColumnCounts.end();
  return shared && TablesOfItsCount(record).size() > 1;
}

// The table an older image's cells were most likely written to: the
// current owner `owner`, unless another table fits every cell and declares
// more typed columns (an untyped table, which any record fits, that holds
// the page now says little of what it held). Only pages of a few cells or
// more are judged.
int DatabaseRecovery::State::TableOfEveryCell(Bytes pageBytes, const PageHeader& header, int owner) {
  constexpr std::size_t kFewestCellsToJudge = 3;
  std::vector<std::size_t> fitCounts(tables.size(), 0);
  std::size_t cells = 0;
  CellPayload cell;
  for (const std::uint32_t offset : CellOffsets(pageBytes, header)) {
    if (ReadTableLeafCell(reader, pageBytes, offset, &cell)) continue;
    ++cells;
    for (const int table : TablesOfItsCount(cell.bytes)) ++fitCounts[static_cast<std::size_t>(table)];
  }
  if (cells < kFewestCellsToJudge) return owner;
  const auto typedColumns = [&](std::size_t table) {
    const std::vector<ColumnAffinity>& affinities = tables[table].shape.affinities;
    return std::count_if(affinities.begin(), affinities.end(), [](ColumnAffinity a) { return a != ColumnAffinity::kBlob; });
  };
  const auto fitsEveryCell = [&](int table) { return table >= 0 && fitCounts[static_cast<std::size_t>(table)] == cells; };
  int best = fitsEveryCell(owner) ? owner : -1;
  for (std::size_t table = 0; table < tables.size(); ++table) {
    const int candidate = static_cast<int>(table);
    if (fitsEveryCell(candidate) && (best < 0 || typedColumns(table) > typedColumns(static_cast<std::size_t>(best))))
      best = candidate;
  }
  return best >= 0 ? best : owner;
}

// The table a whole record that the carver's scores gave to none belongs
// to by the rule cells of freed pages are read by (TablesOfItsCount): the
// one table it fits, -1 when it fits none or several. It is reported
// either way; so a copy of it read as a cell elsewhere is the same row of
// the same table, reported once.
int DatabaseRecovery::State::TableOfUnscoredRecord(Bytes record) {
  const std::vector<int>& tablesFitting = TablesOfItsCount(record);
  return tablesFitting.size() == 1 ? tablesFitting.front() : -1;
}

// Every table of exactly the record's column count that it fits.
const std::vector<int>& DatabaseRecovery::State::TablesOfItsCount(Bytes record) {
  const auto sound = CheckRecord(record);
  if (sound) return TablesOfItsCount(record, *sound);
  fitting.clear();
  return fitting;
}

const std::vector<int>& DatabaseRecovery::State::TablesOfItsCount(Bytes record, const SoundRecord& sound) {
  fitting.clear();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableShape& shape = tables[i].shape;
    if (!tables[i].withoutRowId && shape.columns.size() == sound.columnCount &&
        SoundRecordFitsShape(record, sound, shape, sound.columnCount))
      fitting.push_back(static_cast<int>(i));
  }
  return fitting;
}

// Of the tables the record fits, the one whose live rows hold the numbers
// closest to its own (live_value_ranges.h); the first on a tie.
int DatabaseRecovery::State::TableByLiveRanges(Bytes record) {
  int best = -1;
  int bestCloseness = -1;
  for (const int table : TablesOfItsCount(record)) {
    const int closeness = liveRanges ? liveRanges->Closeness(static_cast<std::size_t>(table), record) : 0;
    if (closeness > bestCloseness) {
      best = table;
      bestCloseness = closeness;
    }
  }
  return best;
}

void DatabaseRecovery::State::SettleUndecided() {
  undecided.FinishAdding();
  undecided.ForEach([&](const DeletedRow& row) { Keep(TableByLiveRanges(row.record), row); });
}

void DatabaseRecovery::State::Keep(int table, const DeletedRow& row) {
  if (table < 0) {
    lostAndFound.Add(row);
  } else {
    deleted[static_cast<std::size_t>(table)].Add(row);
  }
}

// Reads the cells of a page and keeps their rows. Returns the table every
// cell that fits exactly one table went to, when there is one and no cell
// went to another: on a freed page, the table whose leaf it was.
int DatabaseRecovery::State::ReadCellsOf(Bytes pageBytes, std::uint32_t pageNumber, const PageHeader& header,
                                         RowSource source, int owner, bool ownerSure, OverflowPages& overflow) {
  CellPayload cell;
  int formerTable = -1;
  bool oneTable = true;
  for (const std::uint32_t offset : CellOffsets(pageBytes, header)) {
    if (ReadTableLeafCellOnPage(reader, pageBytes, offset, &cell)) continue;
    // A spilled payload is joined from the pages `overflow` hands out
    // (spilled_cell.h); the record is told by what that gives.
    std::optional<SpilledCellRecord> spilled;
    if (cell.bytes.size() < cell.payloadSize) {
      const auto firstOverflowPage = Read32(pageBytes, offset + cell.cellSize - sqlite_format::kOverflowPointerSize);
      if (!firstOverflowPage) continue;
      spilled = ReadSpilledCell(cell.bytes, *firstOverflowPage, cell.payloadSize, reader.UsableSize(), overflow);
      // A partial record that kept no value is no row. Nor is one from an
      // older image: read as it was then, its chain breaks only where the
      // file is damaged; read through the present pages, a chain that meets
      // a page in use is mostly that of a row still live, which keeps its
      // values.
      if (!spilled) continue;
      if (spilled->partial && (source != RowSource::kFreelistLeaf || !HoldsInformation(spilled->record))) continue;
    }
    const Bytes record = spilled ? Bytes(spilled->record) : cell.bytes;
    const DeletedRow row{pageNumber, source, spilled && spilled->partial, static_cast<std::int64_t>(cell.rowId), record};
    int table = -1;
    if (owner < 0) {
      // A freed page's record that several tables could hold waits for the
      // live value ranges of every table.
      const std::vector<int>& tablesFitting = TablesOfItsCount(record);
      if (tablesFitting.size() > 1) {
        undecided.Add(row);
        continue;
      }
      if (!tablesFitting.empty()) table = tablesFitting.front();
    } else {
      table = TableForRecord(record, owner, ownerSure);
    }
    if (table >= 0) {
      oneTable = oneTable && (formerTable < 0 || formerTable == table);
      formerTable = table;
    }
    // A cell that fits no table is kept only when its record is at least
    // well-formed; anything else on a free page is noise.
    if (table < 0 && !LiveRecordLayout(record)) continue;
    Keep(table, row);
  }
  return oneTable ? formerTable : -1;
}

void DatabaseRecovery::State::CarveFreeSpace(Bytes pageBytes, std::uint32_t pageNumber, const PageHeader* header,
                                             int owner, std::optional<RowSource> sourceOverride,
                                             const PageReadAhead* recentPages) {
  const bool own = owner >= 0 && static_cast<std::size_t>(owner) < liveTableCount;
  const std::vector<TableShape>& shapes = own ? ownShapes[static_cast<std::size_t>(owner)] : allShapes;
  FreelistOverflowPages overflow(reader, map, recentPages);
  carved.clear();
  const CarveInput input{pageBytes, pageNumber, reader.UsableSize(), shapes, own ? 0 : -1, &overflow};
  if (!header) {
    CarveTrunkPage(input, &carved);
  } else if (header->IsTableInterior()) {
    CarveInteriorPage(input, *header, &carved);
  } else {
    CarveLeafPage(input, *header, &carved);
  }
  for (const CarvedRecord& record : carved) {
    if (!HoldsInformation(record.record)) continue;
    int table = -1;
    if (record.shape >= 0 && static_cast<std::size_t>(record.shape) < shapes.size())
      table = static_cast<int>(own ? ownShapeTables[static_cast<std::size_t>(owner)][static_cast<std::size_t>(record.shape)]
                                   : allShapeTables[static_cast<std::size_t>(record.shape)]);
    // On a page of table T, a record of another table is an older tenant's:
    // it is believed only when every value is of its column's own kind.
    if (own && table != owner && table >= 0 && !AllValuesTypical(record.record, tables[static_cast<std::size_t>(table)].shape))
      continue;
    const DeletedRow row{pageNumber, sourceOverride.value_or(record.source), record.partial, record.rowId, record.record};
    // On a freed page, a whole record that several tables could hold
    // waits for the live value ranges, as in ReadCellsOf.
    if (!own && !record.partial && FitsSeveralTables(record.record)) {
      undecided.Add(row);
      continue;
    }
    if (table < 0 && !record.partial) table = TableOfUnscoredRecord(record.record);
    Keep(table, row);
  }
}

bool DatabaseRecovery::State::IsSearched(std::uint32_t pageIndex) const {
  const PageRole role = map.Role(pageIndex);
  if (role == PageRole::kTableLeaf) return static_cast<std::size_t>(map.Owner(pageIndex)) != liveTableCount;  // the schema's own pages: dropped_tables.h
  return role == PageRole::kFreelistLeaf || role == PageRole::kUnused || role == PageRole::kFreelistTrunk ||
         role == PageRole::kTableInterior;
}

bool DatabaseRecovery::State::SearchPage(std::uint32_t pageIndex, PageReadAhead& pages) {
  const PageRole role = map.Role(pageIndex);
  const bool tableLeaf = role == PageRole::kTableLeaf;
  const bool free = role == PageRole::kFreelistLeaf || role == PageRole::kUnused;
  const int owner = map.Owner(pageIndex);
  Bytes page;
  if (const std::error_code rc = pages.Read(pageIndex, &page); rc) {
    if (role != PageRole::kUnused) pageDamage.push_back({pageIndex + 1, "the page cannot be read: " + rc.message()});
    return !map.IsUnconfirmed(pageIndex);
  }
  if (map.IsUnconfirmed(pageIndex) && !map.Confirm(pageIndex, page)) return false;
  if (!IsSearched(pageIndex)) return true;  // an index leaf, read to be confirmed
  const std::uint32_t pageNumber = pageIndex + 1;
  if (role == PageRole::kFreelistTrunk) {
    CarveFreeSpace(page, pageNumber, nullptr, -1, RowSource::kFreelistTrunk, &pages);
    return true;
  }
  const auto header = ReadPageHeader(page, PageHeaderOffset(pageIndex));
  if (role == PageRole::kTableInterior) {
    // A live table's interior page: the cells of its days as a leaf.
    const bool ownedInterior = header && header->IsTableInterior() && owner >= 0 &&
                               static_cast<std::size_t>(owner) < liveTableCount;
    if (ownedInterior) CarveFreeSpace(page, pageNumber, &*header, owner, std::nullopt, &pages);
    return true;
  }
  if (!header || !header->IsTableLeaf()) return true;  // an overflow page, an index page, or nothing
  // (A table leaf that a damaged index points at has no owning table.)
  const bool ownedLeaf = tableLeaf && owner >= 0 && static_cast<std::size_t>(owner) < liveTableCount;
  if (ownedLeaf) leafCells[static_cast<std::size_t>(owner)] += header->cellCount;
  if (ownedLeaf && sharesColumnCount[static_cast<std::size_t>(owner)])
    liveRanges->NotePage(static_cast<std::size_t>(owner), page, *header, reader.UsableSize());
  // A freed leaf whose cells all belong to one table is searched as that
  // table's page: its free space holds that table's deleted rows.
  FreelistOverflowPages freePages(reader, map, &pages);
  const int formerOwner =
      free ? ReadCellsOf(page, pageNumber, *header, RowSource::kFreelistLeaf, -1, false, freePages) : -1;
  CarveFreeSpace(page, pageNumber, &*header, tableLeaf ? owner : formerOwner, std::nullopt, &pages);
  return true;
}

bool DatabaseRecovery::State::SearchEveryPage() {
  const auto read = [this](std::uint32_t pageIndex) { return map.IsUnconfirmed(pageIndex) || IsSearched(pageIndex); };
  PageReadAhead pages(reader, read);
  for (std::uint32_t pageIndex = 0; pageIndex < reader.PageCount(); ++pageIndex)
    if (read(pageIndex) && !SearchPage(pageIndex, pages)) return false;
  return map.UnconfirmedCount() == 0;
}

void DatabaseRecovery::State::Search() {
  searched = true;
  PrepareShapes();
  page.resize(reader.PageSize());
  liveRanges.emplace(liveTableCount);
  leafCells.assign(tables.size(), 0);
  const std::size_t damageBeforeSearch = pageDamage.size();
  if (!SearchEveryPage()) {
    // The map was wrong about a page it did not read: map again reading
    // every page, and start the search afresh.
    pageDamage.resize(damageBeforeSearch);
    map.Build(reader, roots, &pageDamage, LeafReading::kReadEveryPage);
    for (DeletedRowStore& store : deleted) store = DeletedRowStore(spill);
    lostAndFound = DeletedRowStore(spill);
    undecided = DeletedRowStore(spill);
    liveRanges.emplace(liveTableCount);
    leafCells.assign(tables.size(), 0);
    SearchEveryPage();
  }
  for (const PageImage& image : reader.OlderImages()) {
    if (reader.ReadImage(image, page)) {
      pageDamage.push_back({image.pageIndex + 1, "an older image of the page cannot be read"});
      continue;
    }
    const auto header = ReadPageHeader(page, PageHeaderOffset(image.pageIndex));
    if (!header || !header->IsTableLeaf()) continue;
    const int owner = map.Owner(image.pageIndex);
    const std::uint32_t pageNumber = image.pageIndex + 1;
    if (static_cast<std::size_t>(owner) == liveTableCount) continue;  // the schema's own rows
    // The page may have belonged to another table then (one dropped since):
    // its free space is searched as the page of the table its cells name,
    // and as a free page when no cell names one (a table's new root keeps
    // what the page's earlier tenant left).
    const int likelyOwner = TableOfEveryCell(page, *header, owner);
    // A cell's overflow pages are read as they were with the image when
    // that state is known, else as free pages of the present one.
    FreelistOverflowPages freePages(reader, map, nullptr);
    OverflowPagesAsOfImage pagesThen(reader, image);
    OverflowPages& overflow = image.state == PageImage::State::kUnknown ? static_cast<OverflowPages&>(freePages) : pagesThen;
    const int imageOwner = ReadCellsOf(page, pageNumber, *header, image.source, likelyOwner, false, overflow);
    CarveFreeSpace(page, pageNumber, &*header, imageOwner, FreeSpaceSourceOfImage(image.source), nullptr);
  }
  // Sealed before and after the undecided records join them: only the
  // stores those go to hold a block in memory meanwhile.
  for (DeletedRowStore& store : deleted) store.FinishAdding();
  SettleUndecided();
  for (DeletedRowStore& store : deleted) store.FinishAdding();
  lostAndFound.FinishAdding();
  NoteDamage();
}

void DatabaseRecovery::State::NoteDamage() {
  damage.clear();
  for (const std::string& problem : reader.Problems()) damage.push_back({0, problem});
  for (const PageDamage& entry : pageDamage) damage.push_back({entry.pageNumber, entry.reason});
}

DatabaseRecovery::DatabaseRecovery() : m_state(std::make_unique<State>()) {}
DatabaseRecovery::~DatabaseRecovery() = default;

std::error_code DatabaseRecovery::Open(const std::string& path, const RecoveryOptions& options) {
  m_state = std::make_unique<State>();
  m_state->options = options;
  OpenOptions readerOptions;
  readerOptions.readWal = options.readWal;
  readerOptions.readJournal = options.readWal;
  if (const std::error_code rc = m_state->reader.Open(path, readerOptions); rc) return rc;
  m_state->ListTables();
  m_state->NoteDamage();
  return {};
}

const std::vector<RecoveredTable>& DatabaseRecovery::Tables() const { return m_state->tables; }
std::optional<std::size_t> DatabaseRecovery::FindTable(std::string_view name) const {
  const std::vector<RecoveredTable>& tables = m_state->tables;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string& candidate = tables[i].name;
    if (tables[i].dropped || candidate.size() != name.size()) continue;
    const bool same = std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (same) return i;
  }
  return std::nullopt;
}

const std::vector<DamagedPage>& DatabaseRecovery::Damage() const { return m_state->damage; }
const SqliteReader& DatabaseRecovery::Reader() const { return m_state->reader; }

std::error_code DatabaseRecovery::Recover(std::size_t tableIndex, RowSink& sink) {
  State& state = *m_state;
  if (state.reader.PageSize() == 0) return kBadFile;
  if (tableIndex >= state.tables.size()) return kBadFile;
  if (!state.searched && !state.options.liveOnly) state.Search();
  const RecoveredTable& table = state.tables[tableIndex];
  if (state.searched) sink.ExpectRows(state.leafCells[tableIndex] + state.deleted[tableIndex].AddedCount());
  std::error_code lastError;
  if (!table.dropped) {
    CellPayload cell;
    const PageMap& map = state.map;
    const int owner = static_cast<int>(tableIndex);
    PageReadAhead pages(state.reader, [&map, owner](std::uint32_t pageIndex) {
      return map.Owner(pageIndex) == owner && map.Role(pageIndex) != PageRole::kTableInterior;  // as RowPagesOf
    });
    for (const std::uint32_t pageIndex : map.RowPagesOf(owner)) {
      Bytes page;
      if (const std::error_code rc = pages.Read(pageIndex, &page); rc) {
        lastError = rc;
        continue;
      }
      const auto header = ReadPageHeader(page, PageHeaderOffset(pageIndex));
      if (!header) continue;
      const bool tableLeaf = header->IsTableLeaf();
      const bool interior = map.Role(pageIndex) == PageRole::kIndexInterior;
      for (const std::uint32_t offset : CellOffsets(page, *header)) {
        const std::error_code rc = tableLeaf ? ReadTableLeafCell(state.reader, page, offset, &cell, &pages)
                                             : ReadIndexCell(state.reader, page, offset, interior, &cell, &pages);
        if (rc) {
          lastError = rc;
          continue;
        }
        state.deleted[tableIndex].SeeLiveRow(cell.bytes);
        if (state.options.deletedOnly) continue;
        RecoveredRow row;
        row.pageNumber = pageIndex + 1;
        if (tableLeaf) row.rowId = static_cast<std::int64_t>(cell.rowId);
        row.record = cell.bytes;
        sink.OnRow(table, row);
      }
    }
  }
  if (state.options.liveOnly) return lastError;
  state.deleted[tableIndex].ForEach([&](const DeletedRow& found) { sink.OnRow(table, AsRecoveredRow(found)); });
  return lastError;
}

void DatabaseRecovery::SearchFreeSpace() {
  State& state = *m_state;
  if (state.reader.PageSize() == 0 || state.options.liveOnly || state.searched) return;
  state.Search();
}

void DatabaseRecovery::LostAndFound(RowSink& sink) {
  State& state = *m_state;
  if (state.reader.PageSize() == 0 || state.options.liveOnly) return;
  if (!state.searched) state.Search();
  RecoveredTable table;
  table.name = "lost_and_found";
  table.dropped = false;
  state.lostAndFound.ForEach([&](const DeletedRow& found) { sink.OnRow(table, AsRecoveredRow(found)); });
}

}  // namespace scrivel::sqlite
