/*
 * Checks strict UTF-8 handling with small byte strings. One table of good and bad sequences is put
 * to the length, search and decoding functions together, so they cannot disagree; the other tests
 * cover decoded values and the replacement of bad bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utf8Text.h"

namespace {

// Each case: the text and the length of the character at its start (0: not UTF-8).
TEST(Utf8Text, OnlyWellFormedSequencesAreCharacters) {
  // Several rows sit on a limit: F4 8F BF BF is the last sequence accepted and F4 90 80 80 is the
  // next one, refused. The NUL is built with a count, since a plain literal would give an empty
  // string.
  const std::pair<std::string, std::size_t> Cases[] = {
      {"a", 1},
      {std::string(1, '\0'), 1},
      {"\xC2\xB2", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
      {"\x80", 0},              // a continuation byte alone
      {"\xC0\xAF", 0},          // overlong forms
      {"\xC1\xBF", 0},
      {"\xE0\x9F\xBF", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xE2\x82", 0},      // cut short
      {"\xE2\x28\xA1", 0},  // a continuation missing
  };
  for (const auto& [Text, Length] : Cases) {
    SCOPED_TRACE(testing::PrintToString(Text));
    EXPECT_EQ(Utf8SequenceLength(Text, 0), Length);
    // A valid text here is exactly one character, so nothing bad can follow it; a bad one fails at
    // offset 0.
    EXPECT_EQ(FirstInvalidByte(Text), Length == 0 ? 0 : std::string::npos);
    std::size_t Pos = 0;
    char32_t CodePoint = 0;
    EXPECT_EQ(NextCodePoint(Text, Pos, CodePoint), Length != 0);
    // Holds for both outcomes: Pos has moved past the character, or is still 0.
    EXPECT_EQ(Pos, Length);
  }
}

TEST(Utf8Text, CodePointsDecode) {
  // One character for each length from one to four bytes. C2 B2 gives 0x02 shifted by six, 0x80,
  // plus 0x32: U+00B2.
  const std::pair<std::string, char32_t> Cases[] = {{"A", U'A'},
                                                    {"\xC2\xB2", U'\u00B2'},
                                                    {"\xE2\x82\xAC", U'\u20AC'},
                                                    {"\xF0\x9F\x98\x80", U'\U0001F600'}};
  for (const auto& [Text, Expected] : Cases) {
    std::size_t Pos = 0;
    char32_t CodePoint = 0;
    ASSERT_TRUE(NextCodePoint(Text, Pos, CodePoint));
    EXPECT_EQ(CodePoint, Expected);
  }
}

TEST(Utf8Text, EachBadByteBecomesOneReplacementCharacter) {
  const std::string R(ReplacementCharacter);
  // One literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and b is one.
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"m/s\xC2\xB2", "m/s\xC2\xB2"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82", R + R},  // a cut sequence: each of its bytes
      {"\xC0\xAF", R + R},
      {"x\xED\xA0\x80", "x" + R + R + R},
  };
  for (const auto& [Text, Valid] : Cases) {
    EXPECT_EQ(ValidUtf8(Text), Valid) << testing::PrintToString(Text);
    EXPECT_EQ(FirstInvalidByte(ValidUtf8(Text)), std::string::npos);
  }
}

}  // namespace
