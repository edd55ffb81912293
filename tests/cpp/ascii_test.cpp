// The ASCII classes against <cctype> in the "C" locale, over every byte.
#include "core/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tabrix {
namespace {

// Bytes from 0x80 up must fail every class and pass through the case mappings unchanged, whatever
// <cctype> would say.
TEST(Ascii, ClassesMatchTheCLocale) {
  for (int b = 0; b < 256; ++b) {
    char c = char(b);
    bool ascii = b < 0x80;
    EXPECT_EQ(is_ascii_digit(c), ascii && std::isdigit(b)) << b;
    EXPECT_EQ(is_ascii_letter(c), ascii && std::isalpha(b)) << b;
    EXPECT_EQ(is_ascii_upper(c), ascii && std::isupper(b)) << b;
    EXPECT_EQ(is_ascii_lower(c), ascii && std::islower(b)) << b;
    EXPECT_EQ(is_ascii_alnum(c), ascii && std::isalnum(b)) << b;
    EXPECT_EQ(ascii_lower(c), ascii ? char(std::tolower(b)) : c) << b;
    EXPECT_EQ(ascii_upper(c), ascii ? char(std::toupper(b)) : c) << b;
    // The expected hex value comes from std::stoi in base 16 on the single character, or -1 for a
    // non-hex byte.
    int hex = ascii && std::isxdigit(b) ? std::stoi(std::string(1, c), nullptr, 16) : -1;
    EXPECT_EQ(ascii_hex_value(c), hex) << b;
  }
}

TEST(Ascii, Texts) {
  EXPECT_TRUE(is_ascii_letters("AbZ"));
  // Empty text is not a run of letters.
  EXPECT_FALSE(is_ascii_letters(""));
  EXPECT_FALSE(is_ascii_letters("A1"));
  EXPECT_FALSE(is_ascii_letters("\xc3\x89"));  // É
  EXPECT_TRUE(equals_ignoring_ascii_case("Sum", "sUM"));
  EXPECT_FALSE(equals_ignoring_ascii_case("sum", "sums"));
  // Only ASCII letters are folded; other bytes must match exactly.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xc3\x89", "\xc3\xa9"));  // É, é: bytes as they are
}

}  // namespace
}  // namespace tabrix
