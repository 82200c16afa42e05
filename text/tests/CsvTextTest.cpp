/*
 * Checks the CSV writer and the quoted-field reader: which fields get quotes, that a written field
 * reads back unchanged, and where the reader stops when a field is closed or never closed.
 */
#include <gtest/gtest.h>

#include <string>

#include "CsvText.h"

namespace {

TEST(CsvText, AFieldIsQuotedOnlyWhenAReaderWouldSplitOrTrimIt) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"Inlet", "Inlet"},
      {"a b", "a b"},  // an inner blank is kept as it is
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\ttab", "\"\ttab\""},
      {" ", "\" \""},
      {"m/s\xC2\xB2", "m/s\xC2\xB2"},  // UTF-8 needs nothing
  };
  for (const auto& [Field, Written] : Cases) {
    // Out starts with text in it, so a writer that replaced it instead of appending would fail.
    std::string Out = "x,";
    AppendCsvField(Out, Field);
    EXPECT_EQ(Out, "x," + Written) << Field;
    // The predicate has to agree with the writer: quotes are needed exactly when the written form
    // differs.
    EXPECT_EQ(CsvNeedsQuotes(Field), Written != Field) << Field;
  }
}

TEST(CsvText, AQuotedFieldReadsBackWhatWasWritten) {
  for (const std::string Field : {"", "a,b", "\"", "\"\"x\"", "two\nlines", " lead", "a\"b\"c"}) {
    std::string Line;
    AppendCsvField(Line, Field);
    // A field written bare, such as the empty one, gets quotes here, since the reader starts at an
    // opening quote.
    if (Line.empty() || Line[0] != '"') Line = "\"" + Line + "\"";  // read as a quoted one too
    Line += ",next";
    std::size_t Pos = 0;
    std::string Read = "kept:";
    ASSERT_TRUE(ReadQuotedCsvField(Line, Pos, Read)) << Line;
    EXPECT_EQ(Read, "kept:" + Field);  // appended to what Out held
    EXPECT_EQ(Line.substr(Pos), ",next") << Line;
  }
}

TEST(CsvText, AQuotedFieldNeverClosedIsRefusedAtTheEnd) {
  // A doubled quote stands for one inside the field, so "ab"" is still open at its end.
  for (const std::string Text : {"\"", "\"abc", "\"ab\"\"", "\"a\"\"\"\"b"}) {
    std::size_t Pos = 0;
    std::string Read;
    EXPECT_FALSE(ReadQuotedCsvField(Text, Pos, Read)) << Text;
    EXPECT_EQ(Pos, Text.size()) << Text;
  }
  // What follows the closing quote is the caller's to judge.
  const std::string Text = "\"ab\"cd";
  std::size_t Pos = 0;
  std::string Read;
  EXPECT_TRUE(ReadQuotedCsvField(Text, Pos, Read));
  EXPECT_EQ(Read, "ab");
  EXPECT_EQ(Pos, 4u);
}

}  // namespace
