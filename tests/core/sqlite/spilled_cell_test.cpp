#include "core/sqlite/spilled_cell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/sqlite/record.h"
#include "support/page_builder.h"

namespace scrivel::sqlite {
namespace {

using testing::EncodeRecord;
using testing::TestValue;

constexpr std::uint32_t kUsableSize = 512;
constexpr std::size_t kPageCapacity = kUsableSize - 4;

// Overflow pages by number, those listed as free.
class FakeOverflowPages : public OverflowPages {
 public:
  std::map<std::uint32_t, std::vector<std::uint8_t>> free;
  std::optional<Bytes> FreePage(std::uint32_t pageNumber) override {
    const auto found = free.find(pageNumber);
    if (found == free.end()) return std::nullopt;
    return Bytes(found->second);
  }
};

std::vector<std::uint8_t> OverflowPage(std::uint32_t next, const std::vector<std::uint8_t>& payload, std::size_t from) {
  std::vector<std::uint8_t> page(kUsableSize);
  page[0] = static_cast<std::uint8_t>(next >> 24);
  page[1] = static_cast<std::uint8_t>(next >> 16);
  page[2] = static_cast<std::uint8_t>(next >> 8);
  page[3] = static_cast<std::uint8_t>(next);
  for (std::size_t i = 0; i < kPageCapacity && from + i < payload.size(); ++i) page[4 + i] = payload[from + i];
  return page;
}

std::vector<std::string> Texts(const std::vector<std::uint8_t>& record) {
  std::vector<std::string> texts;
  const auto layout = LiveRecordLayout(record);
  if (!layout) return texts;
  ForEachColumn(Bytes(record), *layout, [&](int, const ColumnValue& value) {
    texts.push_back(value.IsNull() ? "NULL" : std::string(value.Text()));
  });
  return texts;
}

TEST(SpilledCellTest, JoinsFreeOverflowPagesAndCutsWhereThePageIsInUse) {
  // A record of a short text and a text of 900 bytes: 100 bytes stay on the
  // page, the rest fills overflow pages 7 and 8.
  const std::string longText(900, 'x');
  const std::vector<std::uint8_t> payload =
      EncodeRecord({TestValue::Text("kept"), TestValue::Text(longText)});
  const Bytes local = Bytes(payload).first(100);
  struct Case {
    const char* name;
    bool page8Free;
    std::vector<std::string> texts;
    bool partial;
  };
  const Case cases[] = {
      {"every overflow page free", true, {"kept", longText}, false},
      {"the second one in use again", false, {"kept", "NULL"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOverflowPages overflow;
    overflow.free[7] = OverflowPage(8, payload, 100);
    if (c.page8Free) overflow.free[8] = OverflowPage(0, payload, 100 + kPageCapacity);
    const auto read = ReadSpilledCell(local, 7, payload.size(), kUsableSize, overflow);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->partial, c.partial);
    EXPECT_EQ(Texts(read->record), c.texts);
  }
}

TEST(SpilledCellTest, BreaksTheChainAtALoopAndGivesNothingWithoutAWholeHeader) {
  const std::vector<std::uint8_t> payload =
      EncodeRecord({TestValue::Text("kept"), TestValue::Text(std::string(2000, 'y'))});
  FakeOverflowPages overflow;
  overflow.free[7] = OverflowPage(7, payload, 100);  // points at itself
  const auto looped = ReadSpilledCell(Bytes(payload).first(100), 7, payload.size(), kUsableSize, overflow);
  ASSERT_TRUE(looped.has_value());
  EXPECT_TRUE(looped->partial);
  EXPECT_EQ(Texts(looped->record), (std::vector<std::string>{"kept", "NULL"}));
  EXPECT_FALSE(ReadSpilledCell(Bytes(payload).first(1), 9, payload.size(), kUsableSize, overflow).has_value());
}

}  // namespace
}  // namespace scrivel::sqlite
