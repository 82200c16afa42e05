#include "RecordingParser.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "CsvText.h"
#include "JsonText.h"
#include "Utf8Text.h"

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::string_view Trimmed(std::string_view Text) {
  const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  if (Text.empty() || (!Blank(Text.front()) && !Blank(Text.back()))) return Text;
  const std::size_t First = Text.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

std::string_view WithoutReturn(std::string_view Line) {
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  return Line;
}

// Text fit for one line of a message: control characters and bytes that are not UTF-8 as '?'.
std::string Printable(std::string_view Text, bool Quoted) {
  constexpr std::size_t Longest = 40;
  std::string Out = Quoted ? "\"" : "";
  for (std::size_t At = 0; At < Text.size();) {
    if (At >= Longest) {
      Out += "...";
      break;
    }
    const std::size_t Length = Utf8SequenceLength(Text, At);
    const auto Byte = static_cast<unsigned char>(Text[At]);
    if (Length == 0 || Byte < 0x20 || Byte == 0x7F) {
      Out += '?';
      ++At;
    } else {
      Out.append(Text.substr(At, Length));
      At += Length;
    }
  }
  if (Quoted) Out += '"';
  return Out;
}

std::optional<uint64_t> ParseScan(std::string_view Text) {
  uint64_t Scan = 0;
  const auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Scan);
  if (Text.empty() || Code != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Scan;
}

std::string NotScan(std::string_view Text) {
  return "scan: " + EchoText(Text) + " is not a scan number (a whole number from 0)";
}

std::string NotTime(std::string_view Text) {
  return "time: " + EchoText(Text) + " is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ";
}

// Eight digits at once, where the bytes lie in memory as the text reads (little-endian): a
// reading's digits are one long chain of multiply-adds otherwise.
constexpr bool EightAtOnce = std::endian::native == std::endian::little;

bool AllDigits(uint64_t Word) {
  return ((Word & 0xF0F0F0F0F0F0F0F0u) |
          (((Word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) == 0x3333333333333333u;
}

bool EightDigits(const char* At, uint64_t& Word) {
  std::memcpy(&Word, At, sizeof Word);
  return AllDigits(Word);
}

uint64_t EightDigitsValue(uint64_t Word) {
  Word = ((Word & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  Word = ((Word & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return ((Word & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

// The first ',' from Pos on, or the text's end. Fields are short: eight bytes at a time find
// their end sooner than a call to memchr or a byte at a time.
std::size_t CommaFrom(std::string_view Text, std::size_t Pos) {
  if constexpr (EightAtOnce) {
    constexpr uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    for (; Pos + 8 <= Text.size(); Pos += 8) {
      uint64_t Word = 0;
      std::memcpy(&Word, Text.data() + Pos, sizeof Word);
      const uint64_t Commas = Word ^ (Ones * ',');
      // The lowest byte that is zero sets its high bit here; bytes above it may too.
      const uint64_t Zero = (Commas - Ones) & ~Commas & Highs;
      if (Zero != 0) return Pos + static_cast<std::size_t>(std::countr_zero(Zero)) / 8;
    }
  }
  while (Pos < Text.size() && Text[Pos] != ',') ++Pos;
  return Pos;
}

// The recorder's times are 24 bytes: compared as such, with no call.
bool SameTime(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  if (A.size() == 24) return std::memcmp(A.data(), B.data(), 24) == 0;
  return A == B;
}

// Plain decimal text ("-0.907318115234375"): at most 19 digits, no exponent, whose digits make
// a whole number of at most 2^53 and with at most 22 of them after the point. Both the digits
// and the power of ten are doubles exactly, so their quotient, rounded once, is the double
// nearest the text, as from_chars finds it. Anything else is left to from_chars. Only where
// doubles are computed in their own width: an x87 quotient would be rounded twice.
inline bool PlainDecimal(std::string_view Text, double& Value) {
#if FLT_EVAL_METHOD == 0
  static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* At = Text.data();
  const char* const End = At + Text.size();
  const bool Negative = At != End && *At == '-';
  if (Negative) ++At;
  uint64_t Digits = 0;
  int Count = 0;
  // Adds the digits from At on; false past 19 of them.
  const auto TakeDigits = [&] {
    if constexpr (EightAtOnce) {
      uint64_t Word = 0;
      while (End - At >= 8 && Count <= 11 && EightDigits(At, Word)) {
        Digits = Digits * 100'000'000 + EightDigitsValue(Word);
        Count += 8;
        At += 8;
      }
    }
    for (; At != End && static_cast<unsigned>(*At - '0') < 10; ++At, ++Count) {
      if (Count == 19) return false;
      Digits = Digits * 10 + static_cast<unsigned>(*At - '0');
    }
    return true;
  };
  const char* const Whole = At;
  if (!TakeDigits() || At == Whole) return false;
  std::size_t After = 0;
  if (At != End && *At == '.') {
    const char* const Fraction = ++At;
    After = static_cast<std::size_t>(End - Fraction);
    if (After == 0 || After >= std::size(PowersOfTen)) return false;
    if (EightAtOnce && Text.size() >= 8 && Count + After <= 19) {
      // The fraction is the rest: eights, then its last digits as the text's last eight bytes
      // with those before them taken for leading zeros, with no loop whose end is a guess.
      static constexpr uint64_t Scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
      uint64_t Word = 0;
      for (; End - At >= 8; At += 8) {
        if (!EightDigits(At, Word)) return false;
        Digits = Digits * 100'000'000 + EightDigitsValue(Word);
      }
      if (const auto Last = static_cast<std::size_t>(End - At); Last > 0) {
        std::memcpy(&Word, End - 8, sizeof Word);
        const uint64_t Before = (uint64_t{1} << (8 * (8 - Last))) - 1;  // the bytes read already
        Word = (Word & ~Before) | (0x3030303030303030u & Before);
        if (!AllDigits(Word)) return false;
        Digits = Digits * Scale[Last] + EightDigitsValue(Word);
      }
      At = End;
    } else if (!TakeDigits() || At != End) {
      return false;
    }
  }
  if (At != End || Digits > (uint64_t{1} << 53)) return false;
  const double Quotient = static_cast<double>(Digits) / PowersOfTen[After];
  Value = Negative ? -Quotient : Quotient;
  return true;
#else
  (void)Text;
  (void)Value;
  return false;
#endif
}

}  // namespace

std::string EchoText(std::string_view Text) { return Printable(Text, true); }

namespace {

bool OtherReading(std::string_view Text, double& Value) {
  // from_chars takes no '+', which the recorder writes for "+Inf".
  if (!Text.empty() && Text[0] == '+') {
    Text.remove_prefix(1);
    if (Text.empty() || Text[0] == '+' || Text[0] == '-') return false;
    if (PlainDecimal(Text, Value)) return true;
  }
  const auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return !Text.empty() && Code == std::errc() && End == Text.data() + Text.size();
}

// Straight into Value, which holds anything on false: a reading parsed for every field of a file
// should not pass through memory on its way.
inline bool ReadReading(std::string_view Text, double& Value) {
  return PlainDecimal(Text, Value) || OtherReading(Text, Value);
}

}  // namespace

std::optional<double> ParseReadingText(std::string_view Text) {
  double Value = 0;
  if (!ReadReading(Text, Value)) return std::nullopt;
  return Value;
}

TRecordingParser::TRecordingParser(TRowFormat Format, TRowHandler OnRow)
    : FFormat(Format), FOnRow(std::move(OnRow)) {}

TRecordingParser::TRecordingParser(const TRecordingParser& Header, TRowHandler OnRow)
    : FFormat(Header.FFormat),
      FOnRow(std::move(OnRow)),
      FHeaderRead(Header.FHeaderRead),
      FColumns(Header.FColumns),
      FValues(Header.FValues),
      FUnwritten(Header.FUnwritten),
      FSeen(Header.FSeen.size(), 0) {
  // Views into this parser's own names.
  for (std::size_t I = 0; I < FColumns.size() && FFormat == rfJsonLines; ++I)
    FColumnOf.emplace(FColumns[I], I);
}

void TRecordingParser::Restart() {
  FEnded = false;
  FPending.clear();
  FLine = 1;
  FRows = 0;
  FFault.reset();
  // A key's line of the part before must not pass for this part's.
  std::fill(FSeen.begin(), FSeen.end(), 0);
}

bool TRecordingParser::Stop(uint64_t Line, std::string What) {
  FFault = TParseFault{Line, std::move(What)};
  FEnded = true;
  return false;
}

bool TRecordingParser::Feed(std::string_view Bytes) {
  if (FEnded) return false;
  if (!FHeaderRead && !FeedHeader(Bytes)) return !FEnded;
  while (!Bytes.empty()) {
    const void* const Found = std::memchr(Bytes.data(), '\n', Bytes.size());
    const std::size_t Length =
        Found ? static_cast<std::size_t>(static_cast<const char*>(Found) - Bytes.data())
              : Bytes.size();
    if (FPending.size() + Length > LongestRecordingLine)
      return Stop(FLine, "a line longer than 1 MiB: not a recording");
    if (!Found) {
      FPending.append(Bytes);
      return true;
    }
    std::string_view Text = Bytes.substr(0, Length);
    if (!FPending.empty()) {
      FPending.append(Text);
      Text = FPending;
    }
    Bytes.remove_prefix(Length + 1);
    const bool Going = Line(Text);
    FPending.clear();
    ++FLine;
    if (!Going) return false;
  }
  return true;
}

// Gathers the first record: for CSV up to a line end outside quotes, since a quoted name may
// hold one.
bool TRecordingParser::FeedHeader(std::string_view& Bytes) {
  while (!FHeaderRead) {
    std::size_t End = 0;
    while (End < Bytes.size()) {
      const char C = Bytes[End];
      if (C == '"' && FFormat == rfCsv) FInQuotes = !FInQuotes;
      if (C == '\n' && !FInQuotes) break;
      ++End;
    }
    if (FPending.size() + End > LongestRecordingLine)
      return Stop(FLine, "a first line longer than 1 MiB: not a recording");
    FPending.append(Bytes.substr(0, End));
    if (End == Bytes.size()) {
      Bytes = {};
      return false;
    }
    Bytes.remove_prefix(End + 1);
    std::string_view Record = FPending;
    uint64_t Lines = 1;
    for (const char C : Record) Lines += C == '\n';
    if (FLine == 1 && Record.starts_with(Bom)) Record.remove_prefix(Bom.size());
    Record = WithoutReturn(Record);
    if (Record.empty()) {  // an empty line before the header
      FPending.clear();
      ++FLine;
      continue;
    }
    const bool Going = HeaderRecord(Record);
    FPending.clear();
    FLine += Lines;
    if (!Going) return false;
  }
  return true;
}

bool TRecordingParser::HeaderRecord(std::string_view Record) {
  if (FFormat == rfCsv) {
    if (!CsvHeader(Record)) return false;
    FHeaderRead = true;
    return true;
  }
  if (!JsonFirstLine(Record)) return false;
  FHeaderRead = true;
  return JsonRow(Record);
}

void TRecordingParser::Finish() {
  if (FEnded) return;
  std::string_view Rest = FPending;
  if (FLine == 1 && Rest.starts_with(Bom)) Rest.remove_prefix(Bom.size());
  Rest = WithoutReturn(Rest);
  if (!FHeaderRead && FFormat == rfCsv && !Rest.empty()) {
    // A header alone may lack its line end; it still names the columns.
    if (FInQuotes) {
      Stop(FLine, "a quoted column name is never closed");
    } else if (CsvHeader(Rest)) {
      FHeaderRead = true;
    }
  } else if (!Rest.empty()) {
    Stop(FLine, "the last line has no line end (the recording was cut short)");
  }
  FPending.clear();
  FEnded = true;
}

bool TRecordingParser::CsvHeader(std::string_view Record) {
  std::vector<std::string> Names;
  std::size_t Pos = 0;
  while (true) {
    std::string Name;
    if (Pos < Record.size() && Record[Pos] == '"') {
      if (!ReadQuotedCsvField(Record, Pos, Name))
        return Stop(FLine, "a quoted column name is never closed");
      if (Pos < Record.size() && Record[Pos] != ',')
        return Stop(FLine, "text after the closing quote of a column name");
    } else {
      const std::size_t Comma = std::min(Record.find(',', Pos), Record.size());
      Name = Record.substr(Pos, Comma - Pos);
      if (Name.find('"') != std::string::npos)
        return Stop(FLine, "a quote inside a column name that does not begin with one");
      Pos = Comma;
    }
    Names.push_back(std::move(Name));
    if (Pos >= Record.size()) break;
    ++Pos;
  }
  if (Names.size() < 2 || Names[0] != "scan" || Names[1] != "time")
    return Stop(FLine, "not a recording: the header does not begin with scan,time (it begins " +
                           EchoText(Record.substr(0, 24)) + ")");
  if (Names.size() == 2) return Stop(FLine, "the header names no column of readings");
  for (std::size_t I = 2; I < Names.size(); ++I) {
    if (Names[I].empty())
      return Stop(FLine, "column " + std::to_string(I + 1) + " of the header has no name");
    for (std::size_t J = 0; J < I; ++J)
      if (Names[J] == Names[I])
        return Stop(FLine, "the column " + EchoText(Names[I]) + " is named twice");
  }
  FColumns.assign(Names.begin() + 2, Names.end());
  FValues.assign(FColumns.size(), NaN);
  FUnwritten.assign(FColumns.size(), 0);
  return true;
}

// The first line of JSON Lines names the columns: its keys, in their order, but scan and time.
bool TRecordingParser::JsonFirstLine(std::string_view Text) {
  std::size_t Pos = 0;
  SkipJsonSpace(Text, Pos);
  if (Pos >= Text.size() || Text[Pos] != '{')
    return Stop(FLine, "not a recording: the first line is not a JSON object");
  ++Pos;
  std::vector<std::string> Names;
  bool Scan = false, Time = false;
  while (true) {
    SkipJsonSpace(Text, Pos);
    std::string_view Key;
    if (Pos >= Text.size() || Text[Pos] != '"' || !ReadJsonString(Text, Pos, Key, FScratch))
      return Stop(FLine, "not a recording: a member's name expected in the first line's object");
    bool& Seen = Key == "scan" ? Scan : Time;
    if (Key == "scan" || Key == "time") {
      if (Seen) return Stop(FLine, "the key " + EchoText(Key) + " is given twice");
      Seen = true;
    } else {
      if (Key.empty()) return Stop(FLine, "a key with no name");
      for (const std::string& Name : Names)
        if (Name == Key) return Stop(FLine, "the key " + EchoText(Key) + " is given twice");
      Names.emplace_back(Key);
    }
    SkipJsonSpace(Text, Pos);
    if (Pos >= Text.size() || Text[Pos] != ':') return Stop(FLine, "':' expected after a key");
    ++Pos;
    SkipJsonSpace(Text, Pos);
    // Values are read by JsonRow; here they are only passed over.
    if (Pos < Text.size() && Text[Pos] == '"') {
      std::string_view Unused;
      if (!ReadJsonString(Text, Pos, Unused, FScratch))
        return Stop(FLine, "a string that is not JSON");
    } else {
      while (Pos < Text.size() && Text[Pos] != ',' && Text[Pos] != '}') ++Pos;
    }
    SkipJsonSpace(Text, Pos);
    if (Pos >= Text.size()) return Stop(FLine, "the object is not closed");
    if (Text[Pos++] == '}') break;
  }
  if (!Scan || !Time)
    return Stop(FLine, std::string("not a recording: the first line has no \"") +
                           (Scan ? "time" : "scan") + "\"");
  if (Names.empty()) return Stop(FLine, "the first line names no column of readings");
  FColumns = std::move(Names);
  // Views into FColumns, which keeps its strings from here on.
  FColumnOf.clear();
  for (std::size_t I = 0; I < FColumns.size(); ++I) FColumnOf.emplace(FColumns[I], I);
  FValues.assign(FColumns.size(), NaN);
  FUnwritten.assign(FColumns.size(), 0);
  FSeen.assign(FColumns.size(), 0);
  return true;
}

bool TRecordingParser::Line(std::string_view Text) {
  Text = WithoutReturn(Text);
  if (Text.empty()) return true;
  return FFormat == rfCsv ? CsvRow(Text) : JsonRow(Text);
}

bool TRecordingParser::Value(std::size_t Column, std::string_view Text) {
  Text = Trimmed(Text);
  if (Text.empty()) {
    FValues[Column] = NaN;
    FUnwritten[Column] = 1;
    return true;
  }
  if (!ReadReading(Text, FValues[Column])) return NotANumber(Column, Text);
  FUnwritten[Column] = 0;
  return true;
}

// Apart from Value, whose every call would otherwise make room for the message's strings.
bool TRecordingParser::NotANumber(std::size_t Column, std::string_view Text) {
  return Stop(FLine,
              Printable(FColumns[Column], false) + ": " + EchoText(Text) + " is not a number");
}

bool TRecordingParser::Deliver(std::string_view TimeText) {
  // Scans close together share their millisecond: the time is read again only when it changes.
  if (!FTimeKnown || !SameTime(TimeText, FLastTimeText)) {
    const std::optional<int64_t> UtcMs = ParseUtcMs(TimeText);
    if (!UtcMs) return Stop(FLine, NotTime(TimeText));
    FLastTimeText = TimeText;
    FLastUtcMs = *UtcMs;
    FTimeKnown = true;
  }
  ++FRows;
  const TRecordingRow Row{FScan, FLastUtcMs, FLine, FValues, FUnwritten};
  if (!FOnRow(Row)) {
    FEnded = true;
    return false;
  }
  return true;
}

bool TRecordingParser::CsvRow(std::string_view Text) {
  const std::size_t Expected = FColumns.size() + 2;
  std::size_t Index = 0;
  std::size_t Pos = 0;
  std::string_view Time;
  const auto WrongCount = [&](std::size_t Fields) {
    return Stop(FLine, "this line has " + std::to_string(Fields) +
                           (Fields == 1 ? " field" : " fields") + ", the header " +
                           std::to_string(Expected));
  };
  while (true) {
    std::string_view Field;
    if (Pos < Text.size() && Text[Pos] == '"') {
      FFieldText.clear();
      if (!ReadQuotedCsvField(Text, Pos, FFieldText))
        return Stop(FLine, "a quoted field is never closed");
      if (Pos < Text.size() && Text[Pos] != ',')
        return Stop(FLine, "text after the closing quote of a field");
      Field = FFieldText;
    } else {
      const std::size_t Comma = CommaFrom(Text, Pos);
      Field = Text.substr(Pos, Comma - Pos);
      Pos = Comma;
    }
    if (Index >= Expected) {
      std::size_t Fields = Index + 1;
      for (std::size_t I = Pos; I < Text.size(); ++I) Fields += Text[I] == ',';
      return WrongCount(Fields);
    }
    if (Index == 0) {
      const std::optional<uint64_t> Scan = ParseScan(Trimmed(Field));
      if (!Scan) return Stop(FLine, NotScan(Field));
      FScan = *Scan;
    } else if (Index == 1) {
      // A view into the line, which lasts the row; a quoted time's text is taken before the
      // next quoted field takes its place.
      Time = Trimmed(Field);
      if (Field.data() == FFieldText.data()) {
        FTimeText = Time;
        Time = FTimeText;
      }
    } else if (!Value(Index - 2, Field)) {
      return false;
    }
    ++Index;
    if (Pos >= Text.size()) break;
    ++Pos;  // the comma
  }
  if (Index != Expected) return WrongCount(Index);
  return Deliver(Time);
}

bool TRecordingParser::JsonRow(std::string_view Text) {
  std::size_t Pos = 0;
  SkipJsonSpace(Text, Pos);
  if (Pos >= Text.size() || Text[Pos] != '{') return Stop(FLine, "not a JSON object");
  ++Pos;
  bool HaveScan = false, HaveTime = false;
  std::size_t Next = 0;  // the column expected next: files keep the first line's order
  SkipJsonSpace(Text, Pos);
  bool Closed = Pos < Text.size() && Text[Pos] == '}';
  if (Closed) ++Pos;
  while (!Closed) {
    SkipJsonSpace(Text, Pos);
    std::string_view Key;
    if (Pos >= Text.size() || Text[Pos] != '"' || !ReadJsonString(Text, Pos, Key, FScratch))
      return Stop(FLine, "a key expected");
    enum { kScan, kTime, kColumn } Kind = kColumn;
    std::size_t Column = 0;
    if (Key == "scan" || Key == "time") {
      Kind = Key == "scan" ? kScan : kTime;
      bool& Have = Kind == kScan ? HaveScan : HaveTime;
      if (Have) return Stop(FLine, "the key " + EchoText(Key) + " is given twice");
      Have = true;
    } else {
      if (Next < FColumns.size() && FColumns[Next] == Key) {
        Column = Next;
      } else {
        const auto Found = FColumnOf.find(Key);
        if (Found == FColumnOf.end())
          return Stop(FLine, "the key " + EchoText(Key) + " is not a column of the first line");
        Column = Found->second;
      }
      if (FSeen[Column] == FLine)
        return Stop(FLine, "the key " + EchoText(Key) + " is given twice");
      FSeen[Column] = FLine;
      Next = Column + 1;
    }
    SkipJsonSpace(Text, Pos);
    if (Pos >= Text.size() || Text[Pos] != ':') return Stop(FLine, "':' expected after a key");
    ++Pos;
    SkipJsonSpace(Text, Pos);
    const std::string Name = Kind == kScan ? "scan" : Kind == kTime ? "time" : "";
    const auto ValueName = [&] {
      return Kind == kColumn ? Printable(FColumns[Column], false) : Name;
    };
    if (Pos < Text.size() && Text[Pos] == '"') {
      std::string_view String;
      if (!ReadJsonString(Text, Pos, String, FScratch))
        return Stop(FLine, ValueName() + ": a string that is not JSON");
      if (Kind == kScan) return Stop(FLine, NotScan(String));
      if (Kind == kTime) {
        FTimeText = String;
      } else if (const std::optional<double> Reading = ParseReadingText(String)) {
        FValues[Column] = *Reading;
        FUnwritten[Column] = 0;
      } else {
        return Stop(FLine, ValueName() + ": " + EchoText(String) + " is not a number");
      }
    } else if (Text.substr(Pos, 4) == "null") {
      Pos += 4;
      if (Kind == kScan) return Stop(FLine, NotScan("null"));
      if (Kind == kTime) return Stop(FLine, NotTime("null"));
      FValues[Column] = NaN;
      FUnwritten[Column] = 1;
    } else {
      const std::string_view Number = JsonNumberText(Text, Pos);
      if (Number.empty()) {
        const std::size_t End = std::min(Text.find_first_of(",}", Pos), Text.size());
        return Stop(
            FLine, ValueName() + ": " + EchoText(Text.substr(Pos, End - Pos)) + " is not a number");
      }
      if (Kind == kScan) {
        const std::optional<uint64_t> Scan = ParseScan(Number);
        if (!Scan) return Stop(FLine, NotScan(Number));
        FScan = *Scan;
      } else if (Kind == kTime) {
        return Stop(FLine, NotTime(Number));
      } else if (!Value(Column, Number)) {
        return false;
      }
    }
    SkipJsonSpace(Text, Pos);
    if (Pos >= Text.size()) return Stop(FLine, "the object is not closed");
    const char C = Text[Pos++];
    if (C == '}') break;
    if (C != ',') return Stop(FLine, "',' or '}' expected after a value");
  }
  SkipJsonSpace(Text, Pos);
  if (Pos != Text.size()) return Stop(FLine, "text after the object");
  if (!HaveScan) return Stop(FLine, "no \"scan\"");
  if (!HaveTime) return Stop(FLine, "no \"time\"");
  for (std::size_t Column = 0; Column < FColumns.size(); ++Column)
    if (FSeen[Column] != FLine)
      return Stop(FLine, "no " + EchoText(FColumns[Column]) + " (the first line has it)");
  return Deliver(FTimeText);
}
