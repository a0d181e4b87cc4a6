// What each page of the database's last committed state is: a page of a
// table's or an index's b-tree (and whose), a freelist page, or a page
// nothing points at. Built once per file from the schema's roots and the
// freelist; the search for deleted rows reads it to know which table's
// records a page's free space most likely holds.
//
// Every page is read once, front to back in long runs (page_read_ahead.h),
// for the type its header names and, for an interior page, its children;
// the walks then need no more reads.
//
// A caller that reads the pages anyway afterwards can spare that pass
// (LeafReading::kAssumeLeafLevel): the trees are then read level by level
// from the root, and the level whose first page is a leaf is taken to be
// all leaves, as a b-tree's leaves all lie at one depth. Those pages are
// "unconfirmed" until the caller shows each one's own header to Confirm;
// the map is trustworthy only when all are confirmed. A tree of another
// shape (a level that mixes leaves and interior pages, a page reached
// twice, a pointer outside the file, a tree of a WITHOUT ROWID table) makes
// Build read every page after all, as above.
//
// The walk follows child pointers in cell order (so a table's leaves come in
// key order), visits each page at most once and goes at most
// sqlite_format::kMaxTreeDepth levels deep: a cycle or a pointer outside the
// file ends that branch and is noted as damage.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/sqlite/byte_view.h"
#include "core/sqlite/sqlite_reader.h"

namespace scrivel::sqlite {

enum class PageRole : std::uint8_t {
  kUnused,         // reached by no b-tree and not on the freelist (or unreadable)
  kTableLeaf,
  kTableInterior,
  kIndexLeaf,      // also the leaves of WITHOUT ROWID tables
  kIndexInterior,
  kFreelistLeaf,
  kFreelistTrunk,
};

// One b-tree to map: a table's (owner = its index in the caller's table
// list) or an index's (owner = -1).
struct TreeRoot {
  std::uint32_t rootPage = 0;  // page number
  int owner = -1;
  bool readLeaves = false;     // its leaves are read even when the others are taken unread
};

// How Build learns the types of the leaf pages (page_map.h's top).
enum class LeafReading { kReadEveryPage, kAssumeLeafLevel };

struct PageDamage {
  std::uint32_t pageNumber = 0;
  std::string reason;
};

class PageMap {
 public:
  // Walks every tree of `roots` and marks the freelist pages of `reader`.
  // A page claimed by two trees keeps the first. Problems found on the way
  // are appended to `damage`.
  void Build(const SqliteReader& reader, const std::vector<TreeRoot>& roots, std::vector<PageDamage>* damage,
             LeafReading leaves = LeafReading::kReadEveryPage);

  // Whether page index `pageIndex` was taken for a leaf unread and not
  // confirmed yet.
  bool IsUnconfirmed(std::uint32_t pageIndex) const {
    return pageIndex < m_unconfirmed.size() && m_unconfirmed[pageIndex];
  }
  // Confirms an unconfirmed page by its bytes: true when its header names
  // the leaf type the map took it for.
  bool Confirm(std::uint32_t pageIndex, Bytes page);
  // Pages taken for leaves that are not confirmed (yet): the map holds only
  // when this is 0 after every one of them was shown to Confirm.
  std::size_t UnconfirmedCount() const { return m_unconfirmedCount; }

  PageRole Role(std::uint32_t pageIndex) const {
    return pageIndex < m_roles.size() ? m_roles[pageIndex] : PageRole::kUnused;
  }
  // The owner of a b-tree page (TreeRoot::owner), -1 for others.
  int Owner(std::uint32_t pageIndex) const { return pageIndex < m_owners.size() ? m_owners[pageIndex] : -1; }
  // The pages of the tree of `owner` that hold its rows, in walk order
  // (page indexes): the leaves of a table b-tree in key order; every page
  // of an index-type tree (a WITHOUT ROWID table keeps rows in its
  // interior cells too).
  const std::vector<std::uint32_t>& RowPagesOf(int owner) const;
  std::uint32_t PageCount() const { return static_cast<std::uint32_t>(m_roles.size()); }

 private:
  // Starts the map afresh with the freelist's pages marked.
  void MarkFreelist(const SqliteReader& reader);
  // Gives `pageIndex` its role and owner, as a page of that owner's rows
  // unless it is a table's interior page.
  void Claim(std::uint32_t pageIndex, PageRole role, int owner);
  // The trees read level by level with their leaf level taken unread;
  // false when a tree does not have the shape that allows it.
  bool MapUpperLevels(const SqliteReader& reader, const std::vector<TreeRoot>& roots);
  void ReadPagesOffFreelist(const SqliteReader& reader);
  void Walk(const TreeRoot& root, std::vector<PageDamage>* damage);

  // Filled by ReadPagesOffFreelist, for the walks: the b-tree role each page's
  // header names, the pages that cannot be read, and the children of the
  // interior pages in cell order (those of page i are
  // m_children[m_childStart[i] .. m_childStart[i + 1])).
  std::vector<PageRole> m_contentRoles;
  std::vector<std::pair<std::uint32_t, std::string>> m_unreadable;
  std::vector<std::uint32_t> m_childStart;
  std::vector<std::uint32_t> m_children;

  std::vector<PageRole> m_roles;  // by page index
  std::vector<int> m_owners;      // by page index
  std::vector<std::vector<std::uint32_t>> m_rowPagesByOwner;
  std::vector<bool> m_unconfirmed;  // by page index
  std::size_t m_unconfirmedCount = 0;
};

}  // namespace scrivel::sqlite
