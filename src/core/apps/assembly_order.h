// The orders in which the assembled records are handed out: by date text
// (messages, calls, WhatsApp) or by name (contacts), compared without
// regard to letter case. The sorts are stable, so records that compare
// equal keep the order in which the table decoders delivered them (live
// rows before rows rebuilt from free space), and a list comes out the same
// on every run.
//
// Each text is folded to lower case once (only when it holds an upper-case
// ASCII letter); the sort orders small entries holding the first bytes of
// each text, not records, and the records are then moved into their final
// places.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scrivel::apps {

// True when `a` sorts before `b` with ASCII letters compared as lower case;
// all other bytes (digits, punctuation, UTF-8 sequences) compare by value.
bool TextLessIgnoringCase(std::string_view a, std::string_view b);

// The positions 0..texts.size()-1 ordered by TextLessIgnoringCase of their
// texts, equal texts in ascending position.
std::vector<std::uint32_t> OrderIgnoringCase(const std::vector<std::string_view>& texts);

// The positions of `records` in ascending order of their `field` text, as
// OrderIgnoringCase gives them.
template <typename Record>
std::vector<std::uint32_t> OrderByText(std::span<const Record> records, std::string Record::*field) {
  std::vector<std::string_view> texts;
  texts.reserve(records.size());
  for (const Record& record : records) texts.emplace_back(record.*field);
  return OrderIgnoringCase(texts);
}

// Rearranges `records` into `order` (a permutation of their positions:
// order[i] is the present position of the record that goes to i). The
// records are moved within the list, along each cycle of the permutation:
// a second list would be as large as the first, all of it new memory.
template <typename Record>
void ApplyOrder(std::span<Record> records, const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(records.size());
  for (std::size_t cycleStart = 0; cycleStart < records.size(); ++cycleStart) {
    if (placed[cycleStart]) continue;
    Record held = std::move(records[cycleStart]);
    std::size_t to = cycleStart;
    for (std::size_t from = order[to]; from != cycleStart; from = order[to]) {
      records[to] = std::move(records[from]);
      placed[to] = true;
      to = from;
    }
    records[to] = std::move(held);
    placed[to] = true;
  }
}

// Sorts `records` by their `field` text (ascending, letter case ignored,
// equal texts in their present order).
template <typename Record>
void SortByText(std::span<Record> records, std::string Record::*field) {
  ApplyOrder(records, OrderByText(std::span<const Record>(records), field));
}

// Sorts `records` by their `date` text as SortByText does.
template <typename Record>
void SortByDateText(std::vector<Record>& records) {
  SortByText(std::span<Record>(records), &Record::date);
}

// Sorts `records` by their `name` text in the same way.
template <typename Record>
void SortByNameText(std::vector<Record>& records) {
  SortByText(std::span<Record>(records), &Record::name);
}

// Lists of at least this many records are grouped by two threads (see
// GroupInTextOrder): below it, starting a thread costs more than it saves.
inline constexpr std::size_t kTwoThreadGroupingRecords = 16384;

// Sorts `records` by their `text` field as SortByText does and appends
// each, in that order, to the entry of its `key` in `*groups` (existing
// entries are extended). The records are dealt out to their groups in list
// order, each group growing once, and then each group's new records are
// sorted where they stand: a group is small beside the whole list, so it is
// reordered within the cache, and the list is read from front to back once.
//
// A large list is the last step of a scan that the user waits for, and the
// groups' memory is new: the groups are split into two shares of about as
// many records, and a second thread moves and sorts one share while the
// caller does the other. Each group belongs to one share, so the threads
// never touch the same group; the result is the same as with one thread.
template <typename Record, typename Key>
void GroupInTextOrder(std::vector<Record> records, Key Record::*key, std::string Record::*text,
                      std::map<Key, std::vector<Record>>* groups) {
  struct Gain {
    std::vector<Record>* group = nullptr;
    std::size_t firstNew = 0;  // where the group's new records start
    std::size_t count = 0;     // how many it gains
    int share = 0;             // the thread that fills and sorts it: 0 the caller, 1 the helper
  };
  std::unordered_map<Key, Gain> gains;
  std::vector<Gain*> gainOf;
  gainOf.reserve(records.size());
  for (const Record& record : records) {
    Gain& gain = gains[record.*key];  // elements of an unordered_map stay where they are
    ++gain.count;
    gainOf.push_back(&gain);
  }
  const bool twoShares = records.size() >= kTwoThreadGroupingRecords;
  std::size_t shareRecords[2] = {0, 0};
  for (auto& [groupKey, gain] : gains) {
    gain.group = &(*groups)[groupKey];
    gain.firstNew = gain.group->size();
    gain.group->reserve(gain.firstNew + gain.count);
    gain.share = twoShares && shareRecords[1] < shareRecords[0] ? 1 : 0;
    shareRecords[gain.share] += gain.count;
  }
  const auto fillShare = [&records, &gains, &gainOf, text](int share) {
    for (std::size_t i = 0; i < records.size(); ++i)
      if (gainOf[i]->share == share) gainOf[i]->group->push_back(std::move(records[i]));
    for (auto& [groupKey, gain] : gains)
      if (gain.share == share) SortByText(std::span<Record>(gain.group->data() + gain.firstNew, gain.count), text);
  };
  // The helper's future waits for it also when the caller's share fails,
  // and hands on a failure of the helper's own share.
  std::future<void> helper;
  if (twoShares) {
    try {
      helper = std::async(std::launch::async, fillShare, 1);
    } catch (const std::system_error&) {
      // No thread to be had: the caller fills both shares.
    }
  }
  fillShare(0);
  if (helper.valid()) {
    helper.get();
  } else if (twoShares) {
    fillShare(1);
  }
}

// Appends every entry of `from` to the entry of the same key in `*into`.
template <typename Key, typename Record>
void AppendGroups(std::map<Key, std::vector<Record>>&& from, std::map<Key, std::vector<Record>>* into) {
  if (into->empty()) {
    *into = std::move(from);
    return;
  }
  for (auto& [key, records] : from) {
    std::vector<Record>& group = (*into)[key];
    if (group.empty()) {
      group = std::move(records);
      continue;
    }
    group.reserve(group.size() + records.size());
    for (Record& record : records) group.push_back(std::move(record));
  }
}

}  // namespace scrivel::apps
