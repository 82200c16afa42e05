/*
 * Checks JSON strings both ways: the exact escapes written, a round trip through writer and
 * reader, and the malformed strings the reader refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"
#include "Utf8Text.h"

namespace {

TEST(JsonText, StringsAreEscapedAndAlwaysValidUtf8) {
  const std::string R(ReplacementCharacter);
  // Control characters take the four-digit form with lowercase hex even where JSON has a short
  // escape; the slash and DEL stay as they are.
  const std::pair<std::string, std::string> Cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\" \\ /", "\"say \\\"hi\\\" \\\\ /\""},
      {std::string("\x01\n\t\x1F", 4), "\"\\u0001\\u000a\\u0009\\u001f\""},
      {"m/s\xC2\xB2 \xF0\x9F\x98\x80", "\"m/s\xC2\xB2 \xF0\x9F\x98\x80\""},
      {"bad\xFF", "\"bad" + R + "\""},
      {"\xE2\x82", "\"" + R + R + "\""},
      {"\x7F", "\"\x7F\""},
  };
  for (const auto& [Text, Written] : Cases) {
    std::string Out = "{";
    AppendJsonString(Out, Text);
    EXPECT_EQ(Out, "{" + Written) << testing::PrintToString(Text);
  }
}

TEST(JsonText, WrittenStringsReadBack) {
  for (const std::string Text : {"", "a\"b\\c", "\x01\x1F\n", "m/s\xC2\xB2", "Inlet \"main\""}) {
    std::string Json;
    AppendJsonString(Json, Text);
    Json += ",";
    std::size_t Pos = 0;
    std::string_view Read;
    std::string Scratch;
    ASSERT_TRUE(ReadJsonString(Json, Pos, Read, Scratch)) << Json;
    // Read may point into Json or into Scratch, so both must still be alive and unchanged here.
    EXPECT_EQ(Read, Text);
    EXPECT_EQ(Json.substr(Pos), ",");
  }
}

TEST(JsonText, StringsThatAreNotJsonAreRefused) {
  for (const std::string Text :
       {"\"open", "\"a\nb\"", "\"\\x\"", "\"\\u12\"", "\"\\udc00\"", "\"\\ud800x\"", "\"\\"}) {
    std::size_t Pos = 0;
    std::string_view Read;
    std::string Scratch;
    EXPECT_FALSE(ReadJsonString(Text, Pos, Read, Scratch)) << Text;
  }
  // A pair of escapes for a character past U+FFFF.
  const std::string Pair = "\"\\ud83d\\ude00\"";
  std::size_t Pos = 0;
  std::string_view Read;
  std::string Scratch;
  ASSERT_TRUE(ReadJsonString(Pair, Pos, Read, Scratch));
  // 0xD83D - 0xD800 is 0x3D, shifted by ten 0xF400; 0xDE00 - 0xDC00 is 0x200. With 0x10000 added
  // that makes U+1F600, four bytes in UTF-8.
  EXPECT_EQ(Read, "\xF0\x9F\x98\x80");
}

}  // namespace
