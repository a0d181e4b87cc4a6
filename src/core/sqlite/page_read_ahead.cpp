#include "core/sqlite/page_read_ahead.h"

#include <algorithm>
#include <span>
#include <utility>

namespace scrivel::sqlite {

PageReadAhead::PageReadAhead(const SqliteReader& reader, WantedPage wanted)
    : m_reader(reader), m_wanted(std::move(wanted)) {}

std::uint32_t PageReadAhead::RunLength(std::uint32_t first, std::size_t most) const {
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + most, m_reader.PageCount());
  if (end <= first) return 1;  // past the end of the file: ReadPages says so
  if (!m_wanted) return static_cast<std::uint32_t>(end - first);
  const std::size_t longestGap = kGapBytes / m_reader.PageSize();
  std::uint32_t length = 1;  // the first page is the one asked for
  std::size_t gap = 0;
  for (std::uint64_t page = std::uint64_t{first} + 1; page < end && gap <= longestGap; ++page) {
    if (!m_wanted(static_cast<std::uint32_t>(page))) {
      ++gap;
      continue;
    }
    length = static_cast<std::uint32_t>(page - first + 1);
    gap = 0;
  }
  return length;
}

bool PageReadAhead::Holds(std::uint32_t pageIndex, Bytes* page) const {
  if (pageIndex < m_first || pageIndex - m_first >= m_count) return false;
  const std::size_t pageSize = m_reader.PageSize();
  *page = Bytes(m_run).subspan((pageIndex - m_first) * pageSize, pageSize);
  return true;
}

std::error_code PageReadAhead::Read(std::uint32_t pageIndex, Bytes* page) {
  const std::size_t pageSize = m_reader.PageSize();
  const std::size_t runPages = std::max<std::size_t>(1, kRunBytes / pageSize);
  // A walk goes forward while each page lies a little after the one before
  // (a walk may pass over pages it has no use for, or step back to a page
  // of a b-tree's upper levels in between).
  const bool forward = m_previous && pageIndex > *m_previous && pageIndex - *m_previous < runPages;
  m_previous = pageIndex;
  if (Holds(pageIndex, page)) return {};
  if (!forward) {
    m_single.resize(pageSize);
    if (const std::error_code rc = m_reader.ReadPage(pageIndex, m_single); rc) return rc;
    *page = Bytes(m_single);
    return {};
  }
  // Sized once for the longest run, so that it is not filled with zeros again.
  m_run.resize(runPages * pageSize);
  const std::span<std::uint8_t> run = std::span(m_run).first(RunLength(pageIndex, runPages) * pageSize);
  m_first = pageIndex;
  m_count = 0;
  if (const std::error_code rc = m_reader.ReadPages(pageIndex, run, &m_count); rc) return rc;
  *page = Bytes(m_run).first(pageSize);
  return {};
}

}  // namespace scrivel::sqlite
