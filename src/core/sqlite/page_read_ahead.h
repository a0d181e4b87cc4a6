// Reads pages of a database for a walk that mostly goes forward: while each
// page asked for lies a little after the one before, pages are read in runs
// with one read of the file each (SqliteReader::ReadPages); a page asked
// for out of order is read alone. A walk over a fresh file thereby costs a
// few hundred reads instead of one per page, and a walk over a scattered
// one costs no more than page by page.
//
// A walk that says which pages it wants gets runs that end before a stretch
// of pages it does not want (longer than kGapBytes): copying pages that
// nobody reads costs more than one more read of the file.
#pragma once

#include <system_error>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/sqlite/byte_view.h"
#include "core/sqlite/sqlite_reader.h"

namespace scrivel::sqlite {

class PageReadAhead {
 public:
  // Bytes read at once while the walk goes forward (at least one page).
  static constexpr std::size_t kRunBytes = std::size_t{256} << 10;

  // Unwanted pages read inside a run rather than a run ending before them.
  static constexpr std::size_t kGapBytes = std::size_t{8} << 10;

  // Says whether the walk will ask for page index `pageIndex`.
  using WantedPage = std::function<bool(std::uint32_t pageIndex)>;

  // Without `wanted`, every page counts as wanted.
  explicit PageReadAhead(const SqliteReader& reader, WantedPage wanted = {});

  // The current image of page index `pageIndex`, as SqliteReader::ReadPage
  // reads it, into `*page`: a view valid until the next call. Returns as
  // ReadPage.
  [[nodiscard]] std::error_code Read(std::uint32_t pageIndex, Bytes* page);

  // The current image of page index `pageIndex` into `*page` when the last
  // run read holds it, without reading anything: a view valid until the
  // next Read. Returns false when the run does not hold the page.
  bool Holds(std::uint32_t pageIndex, Bytes* page) const;

 private:
  // Pages of the next run, from `first`: at most `most`, ending with a
  // wanted page.
  std::uint32_t RunLength(std::uint32_t first, std::size_t most) const;

  const SqliteReader& m_reader;
  WantedPage m_wanted;
  std::vector<std::uint8_t> m_run;  // the last run read
  std::uint32_t m_first = 0;        // page index of the first page in m_run
  std::uint32_t m_count = 0;        // pages m_run holds
  std::vector<std::uint8_t> m_single;  // the last page read out of order, which leaves the run alone
  std::optional<std::uint32_t> m_previous;  // the page asked for last
};

}  // namespace scrivel::sqlite
