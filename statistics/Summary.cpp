#include "Summary.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "PathText.h"

namespace {

enum TSummaryFormat { sfCsv, sfJson };

template <typename T>
void AppendInteger(std::string& Out, T Value) {
  char Buffer[24];
  Out.append(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

void AppendFigure(std::string& Out, double Value, TSummaryFormat Format) {
  if (std::isnan(Value)) {
    if (Format == sfJson) Out += "null";
    return;
  }
  if (std::isinf(Value)) {
    const char* const Text = Value > 0 ? "+Inf" : "-Inf";
    if (Format == sfJson) Out += '"';
    Out += Text;
    if (Format == sfJson) Out += '"';
    return;
  }
  // Shortest text that reads back to the same double, '.' whatever the locale.
  char Buffer[32];
  Out.append(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

void AppendCsvText(std::string& Out, std::string_view Text) {
  if (Text.find_first_of(",\"\r\n") == std::string_view::npos) {
    Out += Text;
    return;
  }
  Out += '"';
  for (const char Char : Text) {
    if (Char == '"') Out += '"';
    Out += Char;
  }
  Out += '"';
}

// Bytes of the well-formed UTF-8 sequence at Text[At], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At) {
  const auto Byte = [&](std::size_t Index) {
    return Index < Text.size() ? static_cast<unsigned char>(Text[Index]) : 0u;
  };
  const unsigned Lead = Byte(At);
  std::size_t Length = 0;
  unsigned Low = 0x80, High = 0xBF;  // the second byte's range
  if (Lead < 0x80) return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    if (Lead == 0xE0) Low = 0xA0;   // overlong
    if (Lead == 0xED) High = 0x9F;  // surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    if (Lead == 0xF0) Low = 0x90;   // overlong
    if (Lead == 0xF4) High = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (Byte(At + 1) < Low || Byte(At + 1) > High) return 0;
  for (std::size_t Index = 2; Index < Length; ++Index)
    if (Byte(At + Index) < 0x80 || Byte(At + Index) > 0xBF) return 0;
  return Length;
}

// A JSON string: UTF-8 kept as it is, a byte that is not part of well-formed UTF-8 replaced by
// U+FFFD so the document stays valid.
void AppendJsonText(std::string& Out, std::string_view Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  Out += '"';
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t Length = Utf8SequenceLength(Text, At);
    if (Length == 0) {
      Out += "\xEF\xBF\xBD";
      ++At;
      continue;
    }
    if (Length > 1) {
      Out.append(Text, At, Length);
      At += Length;
      continue;
    }
    const char Char = Text[At++];
    static constexpr std::string_view Escaped = "\"\\\b\f\n\r\t";
    static constexpr std::string_view Letters = "\"\\bfnrt";
    if (const std::size_t Found = Escaped.find(Char); Found != std::string_view::npos) {
      Out += '\\';
      Out += Letters[Found];
    } else if (static_cast<unsigned char>(Char) < 0x20) {
      Out += "\\u00";
      Out += Hex[static_cast<unsigned char>(Char) >> 4];
      Out += Hex[static_cast<unsigned char>(Char) & 0xF];
    } else {
      Out += Char;
    }
  }
  Out += '"';
}

// Channel, name and unit come first; the figures follow in the header's order.
void AppendFigures(std::string& Out, const TStatsFigures& Figures, TSummaryFormat Format) {
  const bool Json = Format == sfJson;
  const auto Key = [&](const char* Name) {
    Out += ',';
    if (Json) (((Out += '"') += Name) += "\":");
  };
  Key("count");
  AppendInteger(Out, Figures.Count);
  Key("min");
  AppendFigure(Out, Figures.Min, Format);
  Key("max");
  AppendFigure(Out, Figures.Max, Format);
  Key("mean");
  AppendFigure(Out, Figures.Mean, Format);
  Key("stddev_sample");
  AppendFigure(Out, Figures.SampleStdDev, Format);
  Key("stddev_population");
  AppendFigure(Out, Figures.PopulationStdDev, Format);
  Key("last");
  AppendFigure(Out, Figures.Last, Format);
  Key("unwritten");
  AppendInteger(Out, Figures.Unwritten);
  Key("non_finite");
  AppendInteger(Out, Figures.NonFinite);
}

std::string LowerAscii(std::string Text) {
  for (char& Char : Text)
    if (Char >= 'A' && Char <= 'Z') Char = static_cast<char>(Char - 'A' + 'a');
  return Text;
}

}  // namespace

std::string SummaryCsv(const std::vector<TSummaryRow>& Rows) {
  std::string Out = SummaryCsvHeader;
  Out += '\n';
  for (const TSummaryRow& Row : Rows) {
    AppendInteger(Out, Row.Channel);
    Out += ',';
    AppendCsvText(Out, Row.Name);
    Out += ',';
    AppendCsvText(Out, Row.Unit);
    AppendFigures(Out, Row.Figures, sfCsv);
    Out += '\n';
  }
  return Out;
}

std::string SummaryJson(const std::vector<TSummaryRow>& Rows) {
  std::string Out = "[";
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const TSummaryRow& Row = Rows[Index];
    Out += Index == 0 ? "\n" : ",\n";
    Out += "{\"channel\":";
    AppendInteger(Out, Row.Channel);
    Out += ",\"name\":";
    AppendJsonText(Out, Row.Name);
    Out += ",\"unit\":";
    AppendJsonText(Out, Row.Unit);
    AppendFigures(Out, Row.Figures, sfJson);
    Out += '}';
  }
  Out += "\n]\n";
  return Out;
}

bool WriteSummary(const std::string& Path, const std::vector<TSummaryRow>& Rows,
                  std::string& Error) {
  namespace fs = std::filesystem;
  const fs::path Target = PathFromText(Path);
  const std::string Extension = LowerAscii(PathText(Target.extension()));
  std::string Text;
  if (Extension == ".csv") {
    Text = SummaryCsv(Rows);
  } else if (Extension == ".json") {
    Text = SummaryJson(Rows);
  } else {
    Error = Path + ": a summary is written as CSV or JSON: the name must end in .csv or .json";
    return false;
  }

  fs::path Temporary = Target;
  Temporary += ".tmp";
  std::error_code Ignored;
  {
    errno = 0;
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    if (!File) {
      const int Code = errno;
      Error = PathText(Temporary) +
              ": cannot create: " + (Code != 0 ? std::generic_category().message(Code) : "failed");
      return false;
    }
    errno = 0;
    File.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    File.close();
    if (File.fail()) {
      const int Code = errno;
      fs::remove(Temporary, Ignored);
      Error = PathText(Temporary) +
              ": cannot write: " + (Code != 0 ? std::generic_category().message(Code) : "failed");
      return false;
    }
  }
  std::error_code Code;
  fs::rename(Temporary, Target, Code);
  if (Code) {
    fs::remove(Temporary, Ignored);
    Error = Path + ": cannot replace it with the new summary: " + Code.message();
    return false;
  }
  return true;
}
