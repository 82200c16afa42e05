#include "TableFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CsvText.h"
#include "PathText.h"
#include "ReplaceFile.h"
#include "Utf8Text.h"

namespace {

enum TColumn {
  cChannel,
  cName,
  cUnit,
  cScale,
  cOffset,
  cLow,
  cHigh,
  cShown,
  cDeadband,
  cDelay,
  cLatch
};
constexpr std::array<std::string_view, 11> ColumnNames = {"channel",  "name",  "unit", "scale",
                                                          "offset",   "low",   "high", "shown",
                                                          "deadband", "delay", "latch"};
// The columns every table has; the alarm columns follow only in a table that sets them, so a
// table without them is written as it always was.
constexpr std::string_view Header = "channel,name,unit,scale,offset,low,high,shown";
constexpr std::string_view AlarmHeader = ",deadband,delay,latch";
constexpr std::string_view Bom = "\xEF\xBB\xBF";

struct TPlace {
  int Line = 1;
  int Column = 1;
};

// Ends the parse; ParseTable turns it into the one message.
struct TFault {
  TPlace Place;
  std::string What;
};

struct TField {
  std::string Text;
  TPlace Place;
  bool Quoted = false;
};

struct TRecord {
  std::vector<TField> Fields;
  TPlace End;  // just after its last field
};

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

std::string Lower(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

// A field's text inside a message: quoted, on one line, and not too long to read.
std::string Echo(std::string_view Text) {
  constexpr std::size_t Longest = 40;
  std::string Out = "\"";
  std::size_t Pos = 0;
  char32_t CodePoint = 0;
  while (Pos < Text.size()) {
    const std::size_t Start = Pos;
    if (Start >= Longest) {
      Out += "...";
      break;
    }
    if (!NextCodePoint(Text, Pos, CodePoint) || IsControl(CodePoint)) {
      Out += '?';
      Pos = Start + 1;
      while (Pos < Text.size() && (static_cast<unsigned char>(Text[Pos]) & 0xC0u) == 0x80u) ++Pos;
    } else {
      Out.append(Text.substr(Start, Pos - Start));
    }
  }
  return Out + "\"";
}

// Splits valid UTF-8 text into CSV records, keeping where each field begins.
class TRecordReader {
 public:
  explicit TRecordReader(std::string_view Text) : FText(Text) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // Reuses Record's room, so a file of many short lines costs few allocations.
  void Next(TRecord& Record) {
    Record.Fields.clear();
    while (true) {
      TField Field{{}, FPlace, false};
      if (Peek() == '"')
        ReadQuoted(Field);
      else
        ReadPlain(Field);
      Record.Fields.push_back(std::move(Field));
      if (AtEnd()) {
        Record.End = FPlace;
        return;
      }
      if (Peek() == ',') {
        Advance();
        continue;
      }
      Record.End = FPlace;
      EndLine();
      return;
    }
  }

 private:
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

  // Columns count characters: continuation bytes of UTF-8 add none.
  void Advance() {
    const char C = FText[FPos++];
    if (C == '\n') {
      ++FPlace.Line;
      FPlace.Column = 1;
    } else if ((static_cast<unsigned char>(C) & 0xC0u) != 0x80u) {
      ++FPlace.Column;
    }
  }

  bool AtFieldEnd() const {
    const char C = Peek();
    return AtEnd() || C == ',' || C == '\n' || C == '\r';
  }

  void ReadQuoted(TField& Field) {
    Field.Quoted = true;
    std::size_t End = FPos;
    if (!ReadQuotedCsvField(FText, End, Field.Text))
      throw TFault{Field.Place, "the quoted field opened here is never closed"};
    while (FPos < End) Advance();  // the place follows the field's lines and characters
    if (!AtFieldEnd()) throw TFault{FPlace, "text after the closing quote of a field"};
  }

  void ReadPlain(TField& Field) {
    while (!AtFieldEnd()) {
      if (Peek() == '"')
        throw TFault{FPlace, "a quote inside a field that does not begin with one (write \"\")"};
      Field.Text += Peek();
      Advance();
    }
  }

  void EndLine() {
    if (Peek() == '\r') {
      const TPlace Return = FPlace;
      Advance();
      if (Peek() != '\n') throw TFault{Return, "a carriage return without a line feed"};
    }
    Advance();
  }

  std::string_view FText;
  std::size_t FPos = 0;
  TPlace FPlace;
};

bool IsBlank(const TRecord& Record) {
  for (const TField& Field : Record.Fields)
    if (Field.Quoted || !Trimmed(Field.Text).empty()) return false;
  return true;
}

TPlace PlaceOf(std::string_view Text, std::size_t Offset) {
  TPlace Place;
  for (std::size_t I = 0; I < Offset; ++I) {
    if (Text[I] == '\n') {
      ++Place.Line;
      Place.Column = 1;
    } else if ((static_cast<unsigned char>(Text[I]) & 0xC0u) != 0x80u) {
      ++Place.Column;
    }
  }
  return Place;
}

std::string Fault(std::string_view Column, const std::string& What) {
  return std::string(Column) + ": " + What;
}

std::optional<double> ParseNumber(const TField& Field, std::string_view Column) {
  const std::string_view Text = Trimmed(Field.Text);
  if (Text.empty()) return std::nullopt;
  double Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Result.ec == std::errc::result_out_of_range && Result.ptr == Text.data() + Text.size())
    throw TFault{Field.Place, Fault(Column, Echo(Text) + " is out of range")};
  if (Result.ec != std::errc() || Result.ptr != Text.data() + Text.size()) {
    const bool Comma = Text.find(',') != std::string_view::npos;
    throw TFault{Field.Place, Fault(Column, Echo(Text) + " is not a number" +
                                                (Comma ? " (the decimal point is \".\")" : ""))};
  }
  if (!std::isfinite(Value))
    throw TFault{Field.Place, Fault(Column, Echo(Text) + " is not a finite number")};
  return Value;
}

int ParseChannel(const TField& Field) {
  const std::string_view Text = Trimmed(Field.Text);
  if (Text.empty()) throw TFault{Field.Place, "channel: no channel number"};
  long long Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  const bool Whole = Result.ptr == Text.data() + Text.size();
  if (Whole && Result.ec == std::errc::result_out_of_range)
    throw TFault{Field.Place, "channel: " + std::string(Text) + " is outside 0-127"};
  if (!Whole || Result.ec != std::errc())
    throw TFault{Field.Place, "channel: " + Echo(Text) + " is not a whole number"};
  if (Value < 0 || Value >= ChannelCount)
    throw TFault{Field.Place, "channel: " + std::string(Text) + " is outside 0-127"};
  return static_cast<int>(Value);
}

// A yes or no field; Empty is what a blank one means.
bool ParseYesNo(const TField& Field, std::string_view Column, bool Empty) {
  const std::string Text = Lower(Trimmed(Field.Text));
  if (Text.empty()) return Empty;
  if (Text == "1" || Text == "true" || Text == "yes") return true;
  if (Text == "0" || Text == "false" || Text == "no") return false;
  throw TFault{Field.Place, std::string(Column) + ": " + Echo(Field.Text) +
                                " is not 1, 0, true, false, yes or no (any case)"};
}

bool ParseShown(const TField& Field) { return ParseYesNo(Field, "shown", true); }

double ParseDeadband(const TField& Field) {
  const double Value = ParseNumber(Field, "deadband").value_or(0.0);
  if (Value < 0)
    throw TFault{Field.Place, "deadband: " + Echo(Trimmed(Field.Text)) + " is below 0"};
  return Value;
}

int ParseDelay(const TField& Field) {
  const std::string_view Text = Trimmed(Field.Text);
  if (Text.empty()) return 0;
  // The most scans anyone waits for is far below this; a larger count is a typing slip.
  constexpr long long Longest = 1000000;
  long long Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  const bool Whole = Result.ptr == Text.data() + Text.size();
  if (!Whole || (Result.ec != std::errc() && Result.ec != std::errc::result_out_of_range))
    throw TFault{Field.Place, "delay: " + Echo(Text) + " is not a whole number of scans"};
  if (Result.ec == std::errc::result_out_of_range || Value < 0 || Value > Longest)
    throw TFault{Field.Place, "delay: " + Echo(Text) + " is outside 0-1000000 scans"};
  return static_cast<int>(Value);
}

std::vector<TColumn> ParseHeader(const TRecord& Record) {
  std::vector<TColumn> Columns;
  std::array<bool, ColumnNames.size()> Seen{};
  for (const TField& Field : Record.Fields) {
    const std::string Name = Lower(Trimmed(Field.Text));
    std::size_t Index = 0;
    while (Index < ColumnNames.size() && ColumnNames[Index] != Name) ++Index;
    if (Index == ColumnNames.size())
      throw TFault{Field.Place, "unknown column " + Echo(Field.Text) + " (the columns are " +
                                    std::string(Header) + ")"};
    if (Seen[Index]) throw TFault{Field.Place, "the column \"" + Name + "\" is given twice"};
    Seen[Index] = true;
    Columns.push_back(static_cast<TColumn>(Index));
  }
  if (!Seen[cChannel]) throw TFault{Record.Fields.front().Place, "no \"channel\" column"};
  return Columns;
}

TColumn ColumnOf(TSetupField Field) {
  switch (Field) {
    case sfChannel:
      return cChannel;
    case sfName:
      return cName;
    case sfUnit:
      return cUnit;
    case sfScale:
      return cScale;
    case sfOffset:
      return cOffset;
    case sfLow:
      return cLow;
    case sfHigh:
      return cHigh;
  }
  return cChannel;
}

void ParseInto(std::string_view Text, TChannelTable& Work) {
  if (Text.size() > TableFileLimit) throw TFault{{}, "the file is larger than 1 MiB"};
  if (Text.substr(0, Bom.size()) == Bom) Text.remove_prefix(Bom.size());
  if (const std::size_t Bad = FirstInvalidByte(Text); Bad != std::string_view::npos) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto Byte = static_cast<unsigned char>(Text[Bad]);
    throw TFault{PlaceOf(Text, Bad), std::string("not UTF-8 (the byte 0x") + Hex[Byte >> 4] +
                                         Hex[Byte & 0xFu] + "); save the file as UTF-8"};
  }

  TRecordReader Reader(Text);
  std::vector<TColumn> Columns;
  std::array<int, ChannelCount> RowLine{};  // the line of each channel's row, 0 for none
  TRecord Record;
  while (!Reader.AtEnd()) {
    Reader.Next(Record);
    if (IsBlank(Record)) continue;
    if (Columns.empty()) {
      Columns = ParseHeader(Record);
      continue;
    }
    if (Record.Fields.size() != Columns.size()) {
      const TPlace Place =
          Record.Fields.size() > Columns.size() ? Record.Fields[Columns.size()].Place : Record.End;
      throw TFault{Place, "this row has " + std::to_string(Record.Fields.size()) +
                              " fields, the header " + std::to_string(Columns.size())};
    }

    int Channel = 0;
    TChannelSetup Setup;
    TAlarmSetup Alarm;
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      const TField& Field = Record.Fields[I];
      switch (Columns[I]) {
        case cChannel: {
          Channel = ParseChannel(Field);
          int& Line = RowLine[static_cast<std::size_t>(Channel)];
          if (Line != 0)
            throw TFault{Field.Place, "channel: " + std::to_string(Channel) +
                                          " is given twice (first on line " + std::to_string(Line) +
                                          ")"};
          Line = Field.Place.Line;
          break;
        }
        case cName:
          Setup.Name = Field.Text;
          break;
        case cUnit:
          Setup.Unit = Field.Text;
          break;
        case cScale:
          Setup.Scale = ParseNumber(Field, "scale").value_or(1.0);
          break;
        case cOffset:
          Setup.Offset = ParseNumber(Field, "offset").value_or(0.0);
          break;
        case cLow:
          Setup.Low = ParseNumber(Field, "low");
          break;
        case cHigh:
          Setup.High = ParseNumber(Field, "high");
          break;
        case cShown:
          Setup.Shown = ParseShown(Field);
          break;
        case cDeadband:
          Alarm.Deadband = ParseDeadband(Field);
          break;
        case cDelay:
          Alarm.Delay = ParseDelay(Field);
          break;
        case cLatch:
          Alarm.Latch = ParseYesNo(Field, "latch", false);
          break;
      }
    }
    if (const std::optional<TSetupFault> SetupFault = Work.Check(Channel, Setup)) {
      TPlace Place = Record.Fields.front().Place;
      for (std::size_t I = 0; I < Columns.size(); ++I)
        if (Columns[I] == ColumnOf(SetupFault->Field)) Place = Record.Fields[I].Place;
      throw TFault{Place, Fault(FieldName(SetupFault->Field), SetupFault->Reason)};
    }
    Work.Set(Channel, std::move(Setup));
    Work.SetAlarm(Channel, Alarm);  // each field was checked as it was read
  }
  if (Columns.empty()) throw TFault{{}, "no header line (" + std::string(Header) + ")"};
}

void AppendNumber(std::string& Out, double Value) {
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, Result.ptr);
}

}  // namespace

bool ParseTable(std::string_view Text, const std::string& FileName, TChannelTable& Table,
                std::string& Error) {
  TChannelTable Work;
  try {
    ParseInto(Text, Work);
  } catch (const TFault& Fault) {
    Error = FileName + ":" + std::to_string(Fault.Place.Line) + ":" +
            std::to_string(Fault.Place.Column) + ": " + Fault.What;
    return false;
  }
  Table = std::move(Work);
  return true;
}

bool ReadTableFile(const std::string& Path, TChannelTable& Table, std::string& Error) {
  const std::filesystem::path File = PathFromText(Path);
  const auto Refuse = [&](const std::string& What) {
    Error = Path + ":1:1: " + What;
    return false;
  };
  std::error_code Code;
  const std::filesystem::file_status Status = std::filesystem::status(File, Code);
  if (!std::filesystem::exists(Status)) return Refuse("no such file");
  if (std::filesystem::is_directory(Status)) return Refuse("a folder, not a file");
  std::ifstream In(File, std::ios::binary);
  if (!In) return Refuse("cannot be opened");
  // One byte past the limit is enough to refuse a larger file.
  std::string Text(TableFileLimit + 1, '\0');
  In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  if (In.bad()) return Refuse("cannot be read");
  Text.resize(static_cast<std::size_t>(In.gcount()));
  return ParseTable(Text, Path, Table, Error);
}

std::string TableText(const TChannelTable& Table) {
  bool Alarms = false;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    if (Table.Alarm(Channel) != TAlarmSetup{}) Alarms = true;
  std::string Out(Header);
  if (Alarms) Out += AlarmHeader;
  Out += '\n';
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Setup = Table.Setup(Channel);
    Out += std::to_string(Channel);
    Out += ',';
    AppendCsvField(Out, Setup.Name);
    Out += ',';
    AppendCsvField(Out, Setup.Unit);
    Out += ',';
    AppendNumber(Out, Setup.Scale);
    Out += ',';
    AppendNumber(Out, Setup.Offset);
    Out += ',';
    if (Setup.Low) AppendNumber(Out, *Setup.Low);
    Out += ',';
    if (Setup.High) AppendNumber(Out, *Setup.High);
    Out += Setup.Shown ? ",1" : ",0";
    if (Alarms) {
      const TAlarmSetup& Alarm = Table.Alarm(Channel);
      Out += ',';
      AppendNumber(Out, Alarm.Deadband);
      Out += ',';
      Out += std::to_string(Alarm.Delay);
      Out += Alarm.Latch ? ",1" : ",0";
    }
    Out += '\n';
  }
  return Out;
}

bool WriteTableFile(const std::string& Path, const TChannelTable& Table, std::string& Error) {
  TReplaceFault Fault;
  if (ReplaceFile(Path, TableText(Table), Fault)) return true;
  Error = Path + (Fault.Step == rsReplace ? ": cannot be replaced: " : ": cannot be written: ") +
          Fault.Reason;
  return false;
}
