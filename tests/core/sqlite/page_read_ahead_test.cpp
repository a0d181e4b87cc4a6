// The read-ahead hands every page over as the reader reads it alone,
// whatever pages the walk says it wants and in whatever order it asks:
// pages of the main file, pages whose newest image is in the write-ahead
// log, and pages only the log holds.
#include "core/sqlite/page_read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sqlite/sqlite_reader.h"
#include "support/live_database.h"
#include "support/test_database.h"

namespace scrivel::sqlite {
namespace {

using testing::LiveDatabase;
using testing::TempFolder;

// A database of 1 KiB pages whose log changed some of the main file's pages
// and added more pages than the main file has.
std::filesystem::path DatabaseWithLog(TempFolder& folder) {
  const auto copy = folder.Path("copy.db");
  LiveDatabase db(folder.Path("live.db"), 1024, "WAL");
  db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);");
  db.Exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<200) "
          "INSERT INTO t(body) SELECT printf('row-%03d-%0100d', x, x) FROM c;");
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
  db.Exec("DELETE FROM t WHERE id % 9 = 0;");
  db.Exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<200) "
          "INSERT INTO t(body) SELECT printf('new-%03d-%0100d', x, x) FROM c;");
  db.CopyTo(copy);
  return copy;
}

TEST(PageReadAheadTest, EveryPageReadsAsWhenReadAlone) {
  TempFolder folder;
  const auto path = DatabaseWithLog(folder);
  SqliteReader reader;
  ASSERT_FALSE(reader.Open(path.string()));
  ASSERT_TRUE(reader.HasWal());
  const std::uint32_t pages = reader.PageCount();
  ASSERT_GT(static_cast<std::uint64_t>(pages) * reader.PageSize(), std::filesystem::file_size(path));

  // Forward with steps over pages, a step back to an upper page, a jump.
  std::vector<std::uint32_t> order;
  for (std::uint32_t page = 0; page < pages; page += (page % 5 == 0 ? 3 : 1)) order.push_back(page);
  order.push_back(1);
  order.push_back(pages - 1);
  order.push_back(pages / 2);

  struct Case {
    const char* name;
    PageReadAhead::WantedPage wanted;
  };
  const std::vector<Case> cases = {
      {"every page", {}},
      {"pages of one in five", [](std::uint32_t page) { return page % 5 == 0; }},
      {"pages far apart", [pages](std::uint32_t page) { return page == 0 || page == pages - 1 || page == pages / 2; }},
      {"nothing", [](std::uint32_t) { return false; }},
  };
  std::vector<std::uint8_t> alone(reader.PageSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageReadAhead readAhead(reader, c.wanted);
    for (const std::uint32_t page : order) {
      Bytes got;
      ASSERT_FALSE(readAhead.Read(page, &got)) << "page index " << page;
      ASSERT_FALSE(reader.ReadPage(page, alone));
      ASSERT_TRUE(std::equal(got.begin(), got.end(), alone.begin(), alone.end())) << "page index " << page;
    }
    Bytes past;
    EXPECT_TRUE(readAhead.Read(pages, &past));  // past the last page
  }
}

}  // namespace
}  // namespace scrivel::sqlite
