// A1 cell ids and ranges: every conversion between column letters and numbers, (row, col) <->
// "B12", and the range texts "A1:C10", "A:C" and "A5:C". Texts use 1-based rows and bijective
// base-26 column letters ("A" = 1, "Z" = 26, "AA" = 27).
//
// Two vocabularies, both here so that each rule has one home:
//   range::  the address helpers offered to editors, on 0-based 32-bit indices;
//   a1::     1-based column numbers as references and cell ids write them, one reader per
//            rule the engine needs (strict, saturating, or the byte rule of the dependency
//            bounds) and the writers of letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tabrix {

struct CellCoord {
  uint32_t row = 0;
  uint32_t col = 0;
  bool operator==(const CellCoord&) const = default;
};

struct ParsedRange {
  CellCoord start;
  uint32_t end_col = 0;
  std::optional<uint32_t> end_row;  // absent: the range runs down without end
  std::string normalized;
  bool unbounded() const { return !end_row.has_value(); }
};

struct RangeParseError {
  enum class Kind : uint8_t { Empty, UnknownShape, InvalidColumn, InvalidRow };
  Kind kind;
  std::string text;  // the offending text of InvalidColumn / InvalidRow
  // "Empty: range string is empty", "InvalidRow: \"0\"", ... Cannot fail.
  std::string display() const;
};

template <class T>
using RangeResult = Result<T, RangeParseError>;

namespace a1 {

// The column number of `letters` under the strict rule: ASCII letters in either case; none
// when the text is empty, holds any other byte, or counts past 4294967295.
std::optional<uint32_t> column_number(std::string_view letters);
// The saturating rule, for letter runs a tokenizer has already matched: the number is held at
// 4294967295 once it reaches it (so that value means "no usable column"); 0 for "". Bytes
// other than letters are not checked. Cannot fail.
uint32_t column_number_saturating(std::string_view letters);
// The byte rule of the dependency bounds: each byte b counts ((b - 65) mod 256) + 1, combined
// base 26 and held at 4294967295. Meant for upper-case letters; any other byte gives what the
// rule gives ("a" counts 33). Cannot fail.
uint32_t column_number_bytes(std::string_view letters);

// Appends the letters of the 1-based column `number`; nothing for 0. Cannot fail.
void append_column_letters(std::string& out, uint64_t number);
// The letters of the 1-based column `number` (1 -> "A", 27 -> "AA"); "" for 0. Cannot fail.
std::string column_letters(uint64_t number);

// The 0-based position of an id written canonically, as `range::format_cell_id` writes it
// (upper-case letters, a row without sign or leading zero); none for any other id, which no
// reference reaches. Cannot fail.
std::optional<CellCoord> canonical_position(std::string_view id);

}  // namespace a1

namespace range {

// Letters to a 0-based column ("A" -> 0, "aa" -> 26). Fails with InvalidColumn holding the
// whole text when it is empty, holds a non-letter or exceeds 32 bits.
RangeResult<uint32_t> col_to_index(std::string_view letters);
// 0-based index to letters (0 -> "A"); 4294967295 gives the letters of 4294967294.
std::string index_to_col(uint32_t index);
// "B12" for (11, 1). Cannot fail.
std::string format_cell_id(uint32_t row, uint32_t col);
std::string cell_id(uint32_t row, uint32_t col);
// Optional 1-based row of a digit text: empty -> none; non-digit -> UnknownShape; 0 or
// beyond 32 bits -> InvalidRow.
RangeResult<std::optional<uint32_t>> parse_row_opt(std::string_view text);
// " $b$12 " -> (11, 1); fails with Empty, UnknownShape, InvalidRow or InvalidColumn.
RangeResult<CellCoord> parse_cell_id(std::string_view text);
// "A1:C3", "A:C", "A5:C"; fails with Empty, UnknownShape, InvalidRow or InvalidColumn.
RangeResult<ParsedRange> parse_range(std::string_view text);
// True exactly when parse_range succeeds without an end row. Never fails.
bool is_unbounded_range(std::string_view text);

}  // namespace range
}  // namespace tabrix
