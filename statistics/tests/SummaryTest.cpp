#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PathText.h"
#include "Summary.h"
#include "TempFolder.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

std::vector<std::string> Columns() {
  std::vector<std::string> Names;
  std::stringstream Header(SummaryCsvHeader);
  for (std::string Name; std::getline(Header, Name, ',');) Names.push_back(Name);
  return Names;
}

// Three rows: texts that need quoting and escaping, numbers that need every digit, an
// undefined and an infinite figure, and a channel that saw no reading.
std::vector<TSummaryRow> Rows() {
  TStatsFigures Full;
  Full.Count = 3;
  Full.Min = -0.1;
  Full.Max = 123456.789;
  Full.Mean = 1.0 / 3.0;
  Full.SampleStdDev = 2.5e-7;
  Full.PopulationStdDev = 5e-324;
  Full.Last = -1e300;
  Full.Unwritten = 2;
  Full.NonFinite = 7;
  TStatsFigures One;
  One.Count = 1;
  One.Min = One.Max = One.Last = 9.75;
  One.Mean = Inf;
  One.SampleStdDev = NaN;
  One.PopulationStdDev = 0.0;
  return {{0, "Supply, \"main\"",
           "\xC2\xB0"
           "C",
           Full},
          {127, "line\nback\\slash\ttab\x01 bad\xFF end", "m/s\xC2\xB2", One},
          {5, "", "", TStatsFigures()}};
}

std::string ReadWhole(const std::filesystem::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesIn(const std::filesystem::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(PathText(Entry.path().filename()));
  return Names;
}

// RFC 4180 records with LF line ends.
std::vector<std::vector<std::string>> ParseCsv(const std::string& Text) {
  std::vector<std::vector<std::string>> Records;
  std::vector<std::string> Record;
  std::string Field;
  bool Quoted = false;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const char Char = Text[At];
    if (Quoted) {
      if (Char != '"') {
        Field += Char;
      } else if (At + 1 < Text.size() && Text[At + 1] == '"') {
        Field += '"';
        ++At;
      } else {
        Quoted = false;
      }
    } else if (Char == '"') {
      Quoted = true;
    } else if (Char == ',' || Char == '\n') {
      Record.push_back(Field);
      Field.clear();
      if (Char == '\n') Records.push_back(std::move(Record)), Record.clear();
    } else {
      Field += Char;
    }
  }
  EXPECT_FALSE(Quoted);
  EXPECT_TRUE(Record.empty() && Field.empty()) << "the last line lacks its end";
  return Records;
}

// The JSON the summary is: an array of flat objects of strings, numbers and nulls.
struct TJsonValue {
  enum { jsNull, jsString, jsNumber } Kind = jsNull;
  std::string Text;  // a string's value, a number's token
};
using TJsonObject = std::vector<std::pair<std::string, TJsonValue>>;

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& Text) : FText(Text) {}

  std::vector<TJsonObject> Document() {
    std::vector<TJsonObject> Objects;
    Expect('[');
    if (!Take(']')) {
      do Objects.push_back(Object());
      while (Take(','));
      Expect(']');
    }
    Space();
    EXPECT_EQ(FAt, FText.size()) << "text after the document";
    return Objects;
  }

 private:
  TJsonObject Object() {
    TJsonObject Members;
    Expect('{');
    do {
      Space();
      std::string Key = String();
      Expect(':');
      Members.emplace_back(std::move(Key), Value());
    } while (Take(','));
    Expect('}');
    return Members;
  }

  TJsonValue Value() {
    Space();
    TJsonValue Result;
    if (FText.compare(FAt, 4, "null") == 0) {
      FAt += 4;
    } else if (Peek() == '"') {
      Result.Kind = TJsonValue::jsString;
      Result.Text = String();
    } else {
      const std::size_t End = FText.find_first_of(",}] \n", FAt);
      Result.Kind = TJsonValue::jsNumber;
      Result.Text = FText.substr(FAt, End - FAt);
      FAt = End;
      static const std::regex Number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
      EXPECT_TRUE(std::regex_match(Result.Text, Number)) << Result.Text;
    }
    return Result;
  }

  std::string String() {
    std::string Result;
    Expect('"');
    while (FAt < FText.size() && FText[FAt] != '"') {
      const char Char = FText[FAt++];
      EXPECT_GE(static_cast<unsigned char>(Char), 0x20) << "a control character unescaped";
      if (Char != '\\') {
        Result += Char;
        continue;
      }
      const char Escape = FText.at(FAt++);
      const std::string Simple = "\"\\/bfnrt", Means = "\"\\/\b\f\n\r\t";
      if (Simple.find(Escape) != std::string::npos) {
        Result += Means[Simple.find(Escape)];
      } else {
        EXPECT_EQ(Escape, 'u');
        unsigned Code = 0;
        std::from_chars(FText.data() + FAt, FText.data() + FAt + 4, Code, 16);
        FAt += 4;
        EXPECT_LT(Code, 0x80u) << "only control characters need \\u";
        Result += static_cast<char>(Code);
      }
    }
    Expect('"');
    return Result;
  }

  void Space() {
    while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\n')) ++FAt;
  }
  char Peek() {
    Space();
    return FAt < FText.size() ? FText[FAt] : '\0';
  }
  bool Take(char Char) {
    if (Peek() != Char) return false;
    ++FAt;
    return true;
  }
  void Expect(char Char) { EXPECT_TRUE(Take(Char)) << "expected " << Char << " at " << FAt; }

  const std::string& FText;
  std::size_t FAt = 0;
};

// The double a field or token reads back to, bit for bit.
void ExpectNumber(const std::string& Text, double Expected) {
  double Value = NaN;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  EXPECT_EQ(Result.ptr, Text.data() + Text.size()) << Text;
  EXPECT_EQ(Value, Expected) << Text;
  EXPECT_EQ(std::signbit(Value), std::signbit(Expected)) << Text;
}

// A figure's CSV field: empty when undefined, "+Inf"/"-Inf", or the number.
void ExpectCsvFigure(const std::string& Field, double Expected) {
  if (std::isnan(Expected))
    EXPECT_EQ(Field, "");
  else if (std::isinf(Expected))
    EXPECT_EQ(Field, Expected > 0 ? "+Inf" : "-Inf");
  else
    ExpectNumber(Field, Expected);
}

void ExpectJsonFigure(const TJsonValue& Value, double Expected) {
  if (std::isnan(Expected)) {
    EXPECT_EQ(Value.Kind, TJsonValue::jsNull);
  } else if (std::isinf(Expected)) {
    EXPECT_EQ(Value.Kind, TJsonValue::jsString);
    EXPECT_EQ(Value.Text, Expected > 0 ? "+Inf" : "-Inf");
  } else {
    EXPECT_EQ(Value.Kind, TJsonValue::jsNumber);
    ExpectNumber(Value.Text, Expected);
  }
}

std::vector<double> FiguresOf(const TStatsFigures& Figures) {
  return {Figures.Min, Figures.Max, Figures.Mean, Figures.SampleStdDev, Figures.PopulationStdDev,
          Figures.Last};
}

// Written in a comma locale where the system has one: the numbers keep their dots.
class Summary : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  std::string PathOf(const char* Name) const { return PathText(FFolder.Path() / Name); }

  TTempFolder FFolder;
};

TEST_F(Summary, CsvReadsBackField) {
  const std::vector<TSummaryRow> Written = Rows();
  std::string Error;
  ASSERT_TRUE(WriteSummary(PathOf("summary.csv"), Written, Error)) << Error;
  const std::vector<std::vector<std::string>> Records =
      ParseCsv(ReadWhole(FFolder.Path() / "summary.csv"));
  ASSERT_EQ(Records.size(), 1 + Written.size());
  EXPECT_EQ(Records[0], Columns());
  for (std::size_t Index = 0; Index < Written.size(); ++Index) {
    const TSummaryRow& Row = Written[Index];
    const std::vector<std::string>& Fields = Records[1 + Index];
    SCOPED_TRACE(Row.Channel);
    ASSERT_EQ(Fields.size(), Columns().size());
    EXPECT_EQ(Fields[0], std::to_string(Row.Channel));
    EXPECT_EQ(Fields[1], Row.Name);  // bytes as given, quotes and line end included
    EXPECT_EQ(Fields[2], Row.Unit);
    EXPECT_EQ(Fields[3], std::to_string(Row.Figures.Count));
    const std::vector<double> Figures = FiguresOf(Row.Figures);
    for (std::size_t Figure = 0; Figure < Figures.size(); ++Figure)
      ExpectCsvFigure(Fields[4 + Figure], Figures[Figure]);
    EXPECT_EQ(Fields[10], std::to_string(Row.Figures.Unwritten));
    EXPECT_EQ(Fields[11], std::to_string(Row.Figures.NonFinite));
  }
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"summary.csv"});
}

TEST_F(Summary, JsonReadsBack) {
  const std::vector<TSummaryRow> Written = Rows();
  std::string Error;
  ASSERT_TRUE(WriteSummary(PathOf("summary.json"), Written, Error)) << Error;
  const std::string Text = ReadWhole(FFolder.Path() / "summary.json");
  // UTF-8 stays as it is; a control character is escaped.
  EXPECT_NE(Text.find("\"m/s\xC2\xB2\""), std::string::npos);
  EXPECT_NE(Text.find("\\u0001"), std::string::npos);

  const std::vector<TJsonObject> Objects = TJsonReader(Text).Document();
  ASSERT_EQ(Objects.size(), Written.size());
  for (std::size_t Index = 0; Index < Written.size(); ++Index) {
    const TSummaryRow& Row = Written[Index];
    const TJsonObject& Object = Objects[Index];
    SCOPED_TRACE(Row.Channel);
    std::vector<std::string> Keys;
    for (const auto& Member : Object) Keys.push_back(Member.first);
    ASSERT_EQ(Keys, Columns());
    EXPECT_EQ(Object[0].second.Text, std::to_string(Row.Channel));
    // The byte that is no UTF-8 becomes U+FFFD, so the document is UTF-8 throughout.
    std::string Name = Row.Name;
    if (const std::size_t Bad = Name.find('\xFF'); Bad != std::string::npos)
      Name.replace(Bad, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(Object[1].second.Kind, TJsonValue::jsString);
    EXPECT_EQ(Object[1].second.Text, Name);
    EXPECT_EQ(Object[2].second.Text, Row.Unit);
    EXPECT_EQ(Object[3].second.Text, std::to_string(Row.Figures.Count));
    const std::vector<double> Figures = FiguresOf(Row.Figures);
    for (std::size_t Figure = 0; Figure < Figures.size(); ++Figure)
      ExpectJsonFigure(Object[4 + Figure].second, Figures[Figure]);
    EXPECT_EQ(Object[10].second.Text, std::to_string(Row.Figures.Unwritten));
    EXPECT_EQ(Object[11].second.Text, std::to_string(Row.Figures.NonFinite));
  }
}

TEST_F(Summary, NoRowsIsAHeaderOrAnEmptyArray) {
  std::string Error;
  ASSERT_TRUE(WriteSummary(PathOf("none.csv"), {}, Error)) << Error;
  EXPECT_EQ(ReadWhole(FFolder.Path() / "none.csv"), std::string(SummaryCsvHeader) + "\n");
  ASSERT_TRUE(WriteSummary(PathOf("none.json"), {}, Error)) << Error;
  EXPECT_TRUE(TJsonReader(ReadWhole(FFolder.Path() / "none.json")).Document().empty());
}

TEST_F(Summary, FormatByExtension) {
  struct TCase {
    const char* Name;
    const char* Begins;  // null: refused
  };
  const TCase Cases[] = {
      {"a.csv", "channel,"},  {"b.CSV", "channel,"}, {"c.Json", "["},
      {"d.json", "["},        {"e.txt", nullptr},    {"f", nullptr},
      {"g.csv.bak", nullptr}, {".csv", nullptr},     {"h.jsonl", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Error;
    const bool Written = WriteSummary(PathOf(Case.Name), Rows(), Error);
    const std::filesystem::path Path = FFolder.Path() / Case.Name;
    if (Case.Begins) {
      EXPECT_TRUE(Written) << Error;
      EXPECT_EQ(ReadWhole(Path).rfind(Case.Begins, 0), 0u);
    } else {
      EXPECT_FALSE(Written);
      EXPECT_NE(Error.find(PathOf(Case.Name)), std::string::npos) << Error;
      EXPECT_NE(Error.find(".csv or .json"), std::string::npos) << Error;
      EXPECT_FALSE(std::filesystem::exists(Path));
    }
  }
}

TEST_F(Summary, ReplacesAWholeFileAndLeavesNothingElse) {
  const std::filesystem::path Path = FFolder.Path() / "s.csv";
  const std::string Older = "an older summary, longer than the new one " + std::string(4096, 'x');
  std::ofstream(Path, std::ios::binary) << Older;
  // A second name of the old file keeps its text when the new file is put in its place rather
  // than written over it, which a reader could catch half done.
  std::error_code Linked;
  std::filesystem::create_hard_link(Path, FFolder.Path() / "link", Linked);
  std::string Error;
  ASSERT_TRUE(WriteSummary(PathOf("s.csv"), {}, Error)) << Error;
  EXPECT_EQ(ReadWhole(Path), std::string(SummaryCsvHeader) + "\n");
  if (!Linked) {
    EXPECT_EQ(ReadWhole(FFolder.Path() / "link"), Older);
    std::filesystem::remove(FFolder.Path() / "link");
  }
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"s.csv"});
}

TEST_F(Summary, FailuresSayWhyAndLeaveNoTemporaryFile) {
  std::string Error;
  // No such folder: nothing can be created.
  const std::string Missing = PathText(FFolder.Path() / "missing" / "s.csv");
  EXPECT_FALSE(WriteSummary(Missing, Rows(), Error));
  EXPECT_NE(Error.find(PathText(FFolder.Path() / "missing")), std::string::npos) << Error;
  // A folder where the file should go: the temporary file is written, and cannot replace it.
  std::filesystem::create_directory(FFolder.Path() / "taken.json");
  Error.clear();
  EXPECT_FALSE(WriteSummary(PathOf("taken.json"), Rows(), Error));
  EXPECT_NE(Error.find(PathOf("taken.json")), std::string::npos) << Error;
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"taken.json"});
}

}  // namespace
