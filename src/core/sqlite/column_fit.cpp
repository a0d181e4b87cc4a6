#include "core/sqlite/column_fit.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/common/utf8.h"

namespace scrivel::sqlite {

namespace {

bool IsAllZero(Bytes bytes) {
  for (const std::uint8_t byte : bytes)
    if (byte != 0) return false;
  return true;
}

// A real that an INTEGER or NUMERIC column would have stored as an integer.
bool IsIntegral(double value) {
  return std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18;
}

// Texts must be well-formed UTF-8 without NUL characters. NUL is one of
// the unusual control characters, so it is looked for only in a text that
// has one.
ColumnFit FitOfText(const ColumnValue& value, ColumnAffinity affinity, bool* unusualText) {
  const std::string_view text(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
  const bool unusual = HasUnusualControlCharacter(value.bytes);
  if (unusualText) *unusualText = unusual;
  if ((unusual && text.find('\0') != std::string_view::npos) || !IsValidUtf8(text)) return ColumnFit::kNo;
  // Texts of one character are too easily read from other bytes.
  if (unusual || value.bytes.size() < 2) return ColumnFit::kPossible;
  return affinity == ColumnAffinity::kText || affinity == ColumnAffinity::kBlob ? ColumnFit::kTypical
                                                                                 : ColumnFit::kPossible;
}

ColumnFit FitOfNumber(const ColumnValue& value, ColumnAffinity affinity) {
  if (affinity == ColumnAffinity::kText) return ColumnFit::kNo;
  if (value.IsInteger()) return ColumnFit::kTypical;  // a REAL column stores integral values as integers
  // A real: NaN is stored as NULL, so it never appears.
  const double real = value.Float();
  if (std::isnan(real)) return ColumnFit::kNo;
  if (IsIntegral(real) && (affinity == ColumnAffinity::kInteger || affinity == ColumnAffinity::kNumeric))
    return ColumnFit::kNo;
  return affinity == ColumnAffinity::kInteger ? ColumnFit::kPossible : ColumnFit::kTypical;
}

}  // namespace

bool HasUnusualControlCharacter(Bytes text) {
  // Eight bytes at a time: a word none of whose bytes is below 0x20 holds
  // no control character (the test is exact for a bound of at most 0x80).
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (((word - kEachByte * 0x20) & ~word & kHighBits) == 0) continue;
    for (std::size_t j = i; j < i + sizeof word; ++j)
      if (IsUnusualControlByte(text[j])) return true;
  }
  for (; i < text.size(); ++i)
    if (IsUnusualControlByte(text[i])) return true;
  return false;
}

ColumnFit FitOfValue(const ColumnValue& value, const TableShape& shape, int column, bool* unusualText) {
  if (unusualText) *unusualText = false;
  const auto index = static_cast<std::size_t>(column);
  if (column == shape.rowIdColumn) return value.IsNull() ? ColumnFit::kTypical : ColumnFit::kNo;
  const ColumnAffinity affinity = index < shape.affinities.size() ? shape.affinities[index] : ColumnAffinity::kBlob;
  if (value.IsNull()) {
    const bool notNull = index < shape.notNull.size() && shape.notNull[index];
    return notNull ? ColumnFit::kNo : ColumnFit::kPossible;
  }
  if (value.serialType == 10 || value.serialType == 11) return ColumnFit::kNo;
  if (value.IsText()) return FitOfText(value, affinity, unusualText);
  if (value.IsBlob()) {
    if (affinity == ColumnAffinity::kBlob) return ColumnFit::kTypical;
    // Zeros read as a blob are mostly never-written space.
    if (IsAllZero(value.bytes)) return ColumnFit::kNo;
    return affinity == ColumnAffinity::kText ? ColumnFit::kPossible : ColumnFit::kNo;
  }
  return FitOfNumber(value, affinity);
}

}  // namespace scrivel::sqlite
