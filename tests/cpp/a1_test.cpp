/*
 * Table tests for reading and writing spreadsheet column letters, cell ids such as B12 and
 * two-corner ranges such as A1:C3. The range:: functions work with 0-based indexes and the a1::
 * readers and writers with 1-based column numbers. Failures are checked through their display
 * text, whose quoted part comes from quoted_form, which is tested first.
 */
#include "core/a1.h"

#include <gtest/gtest.h>

#include "core/ascii.h"
#include "core/refs.h"
#include "core/unicode.h"
#include "core/value.h"

namespace tabrix {
namespace {

TEST(Quoted, Escapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"0", "\"0\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"e\u0301", "\"e\\u{301}\""},  // Grapheme_Extend
      {"\u00a0", "\"\\u{a0}\""},     // a separator other than space
      {"\u200b", "\"\\u{200b}\""},   // format character
      {"é ü", "\"é ü\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_form(c.in), c.out);
}

TEST(ColToIndex, Table) {
  struct Case {
    const char* text;
    // An empty optional means the text must be refused; "MWLQKWU" is the highest accepted column,
    // index 4294967294, and "MWLQKWV" is the first refused.
    std::optional<uint32_t> index;
  } cases[] = {
      {"A", 0},
      {"Z", 25},
      {"AA", 26},
      {"aa", 26},
      {"XFD", 16383},
      {"MWLQKWU", 4294967294u},
      {"", {}},
      {"$A", {}},
      {"A1", {}},
      {"MWLQKWV", {}},
      {"AAAAAAAAAAAAAAAAAAAAA", {}},
      {"É", {}},
  };
  for (const auto& c : cases) {
    auto r = range::col_to_index(c.text);
    ASSERT_EQ(r.ok(), c.index.has_value()) << c.text;
    if (r) {
      EXPECT_EQ(*r, *c.index);
    } else {
      // A refusal carries the offending text quoted, e.g. InvalidColumn: "$A" for the input $A.
      EXPECT_EQ(r.error().display(), "InvalidColumn: " + quoted_form(c.text));
    }
  }
}

TEST(IndexToCol, Table) {
  EXPECT_EQ(range::index_to_col(0), "A");
  EXPECT_EQ(range::index_to_col(25), "Z");
  EXPECT_EQ(range::index_to_col(26), "AA");
  EXPECT_EQ(range::index_to_col(701), "ZZ");
  EXPECT_EQ(range::index_to_col(702), "AAA");
  EXPECT_EQ(range::index_to_col(4294967294u), "MWLQKWU");
  // Past the top index the writer stays at "MWLQKWU" rather than wrapping or adding a letter.
  EXPECT_EQ(range::index_to_col(4294967295u), "MWLQKWU");
  // Both take the row first and write 1-based text, so row 11, column 1 is B12; refs::format_cell
  // takes the column first.
  EXPECT_EQ(range::format_cell_id(11, 1), "B12");
  EXPECT_EQ(range::cell_id(0, 26), "AA1");
  EXPECT_EQ(refs::format_cell(1, 11), "B12");  // column first
}

// The three readers of column letters side by side; 4294967295 is the last 32-bit column.
TEST(ColumnNumber, Rules) {
  struct Case {
    const char* letters;
    std::optional<uint32_t> strict;
    // The two lenient readers return a plain count, with 0 for empty text, where the strict one
    // returns an empty optional.
    uint32_t saturating, bytes;
  } cases[] = {
      {"A", 1, 1, 1},
      {"Z", 26, 26, 26},
      {"AA", 27, 27, 27},
      {"aa", 27, 27, 33 * 26 + 33},  // the byte rule reads "a" as 33
      {"XFD", 16384, 16384, 16384},
      {"MWLQKWU", 4294967295u, 4294967295u, 4294967295u},
      {"MWLQKWV", {}, 4294967295u, 4294967295u},
      {"ZZZZZZZZZZ", {}, 4294967295u, 4294967295u},  // held, never wrapped
      {"", {}, 0, 0},
      // "1" counts (49 - 65) mod 256 + 1; the saturating rule is meant for letters only.
      {"A1", {}, 0, 1 * 26 + 241},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a1::column_number(c.letters), c.strict) << c.letters;
    EXPECT_EQ(a1::column_number_bytes(c.letters), c.bytes) << c.letters;
    // The saturating reader is only checked on empty text or pure letters, so the 0 given for "A1"
    // is never compared.
    if (c.letters[0] == 0 || is_ascii_letters(c.letters)) {
      EXPECT_EQ(a1::column_number_saturating(c.letters), c.saturating) << c.letters;
    }
  }
}

// Letters counted like an odometer ("Z" rolls over to "AA") against the writers and the
// strict reader, across the first three letter lengths and the top of the 32-bit range.
TEST(ColumnLetters, MatchAnOdometer) {
  std::string odometer;
  // 20000 steps cover every one-, two- and three-letter column (up to 18278, "ZZZ") and the first
  // four-letter ones.
  for (uint64_t n = 1; n <= 20000; ++n) {
    size_t i = odometer.size();
    while (i > 0 && odometer[i - 1] == 'Z') odometer[--i] = 'A';
    if (i == 0) {
      odometer.insert(odometer.begin(), 'A');
    } else {
      ++odometer[i - 1];
    }
    ASSERT_EQ(a1::column_letters(n), odometer);
    ASSERT_EQ(a1::column_number(odometer), n);
    // types::index_to_col is given the 1-based n here, while range::index_to_col above maps 0 to
    // "A".
    ASSERT_EQ(types::index_to_col(uint32_t(n)), odometer);
  }
  EXPECT_EQ(a1::column_letters(0), "");
  EXPECT_EQ(a1::column_letters(4294967295u), "MWLQKWU");
  EXPECT_EQ(a1::column_letters(4294967296u), "MWLQKWV");
  std::string out = "=";
  // The letters are added after existing text: 28 is 1*26 + 2, "AB".
  a1::append_column_letters(out, 28);
  EXPECT_EQ(out, "=AB");
}

std::string shown(const RangeResult<CellCoord>& r) {
  if (!r) return r.error().display();
  return std::to_string(r->row) + "," + std::to_string(r->col);
}

TEST(ParseCellId, Table) {
  struct Case {
    const char* text;
    // Spaces and $ signs are ignored and lower case is accepted, so " $b$12 " is row 11, column 1.
    std::string expected;
  } cases[] = {
      {" $b$12 ", "11,1"},
      {"A01", "0,0"},
      {"A4294967295", "4294967294,0"},
      {"", "Empty: range string is empty"},
      {" $ ", "Empty: range string is empty"},
      {"A", "UnknownShape: input does not match any supported range form"},
      {"7", "UnknownShape: input does not match any supported range form"},
      {"A1:B2", "UnknownShape: input does not match any supported range form"},
      {"A1B", "UnknownShape: input does not match any supported range form"},
      {"A0", "InvalidRow: \"0\""},
      {"A4294967296", "InvalidRow: \"4294967296\""},
      {"MWLQKWV1", "InvalidColumn: \"MWLQKWV\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(range::parse_cell_id(c.text)), c.expected) << c.text;
}

// The end row shows as "-" when the second corner has no row.
std::string shown(const RangeResult<ParsedRange>& r) {
  if (!r) return r.error().display();
  std::string s = std::to_string(r->start.row) + "," + std::to_string(r->start.col) + ":" +
                  (r->end_row ? std::to_string(*r->end_row) : "-") + "," +
                  std::to_string(r->end_col) + " " + r->normalized;
  return s;
}

TEST(ParseRange, Table) {
  const std::string shape = "UnknownShape: input does not match any supported range form";
  struct Case {
    const char* text;
    // The start takes the lower row and column and the end the higher ones in either corner order,
    // while the normalized text keeps input order in upper case. A cell may pair with a bare
    // column (C5:A), but not the reverse.
    std::string expected;
  } cases[] = {
      {"b5:a1", "0,0:4,1 B5:A1"},
      {" $A$1 : $C$3 ", "0,0:2,2 A1:C3"},
      {"A:C", "0,0:-,2 A:C"},
      {"C5:A", "4,0:-,2 C5:A"},
      {"A:C5", shape},
      {"A1", shape},
      {"A1:B2:C3", shape},
      {"A1:", shape},
      {":A1", shape},
      {"1:5", shape},
      {"A1B:C2", shape},
      {"", "Empty: range string is empty"},
      {"  $ ", "Empty: range string is empty"},
      {"A0:B1", "InvalidRow: \"0\""},
      {"A00:B1", "InvalidRow: \"00\""},
      {"A4294967296:B1", "InvalidRow: \"4294967296\""},
      {"A1:B0", "InvalidRow: \"0\""},
      {"MWLQKWV1:A1", "InvalidColumn: \"MWLQKWV\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(range::parse_range(c.text)), c.expected) << c.text;

  // Text that does not parse is never reported as unbounded.
  EXPECT_TRUE(range::is_unbounded_range("A:A"));
  EXPECT_TRUE(range::is_unbounded_range("A2:B"));
  EXPECT_FALSE(range::is_unbounded_range("A1:B2"));
  EXPECT_FALSE(range::is_unbounded_range("nonsense"));
}

}  // namespace
}  // namespace tabrix
