#include "RecordingMeta.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "NumberText.h"
#include "PathText.h"
#include "SystemFile.h"

namespace {

void AppendNumber(std::string& Out, double Value) {
  if (!std::isfinite(Value)) {
    Out += "null";  // never written: the table refuses them
    return;
  }
  char Buffer[32];
  const char* const End = std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr;
  Out.append(Buffer, static_cast<std::size_t>(End - Buffer));
}

void AppendOptional(std::string& Out, const std::optional<double>& Value) {
  if (Value)
    AppendNumber(Out, *Value);
  else
    Out += "null";
}

std::string HexWord(uint32_t Value) {
  std::string Text = "0x";
  AppendHexWord(Text, Value);
  return Text;
}

}  // namespace

std::string MetaPathFor(const std::string& RecordingPath) { return RecordingPath + ".meta.json"; }

std::string ColumnsText(const std::vector<TColumnMeta>& Columns) {
  std::string Out = "\"columns\": [";
  for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
    const TColumnMeta& Column = Columns[Index];
    Out += Index == 0 ? "\n    {" : ",\n    {";
    Out += "\"name\": ";
    AppendJsonString(Out, Column.Name);
    Out += ", \"channel\": " + std::to_string(Column.Channel) + ", \"unit\": ";
    AppendJsonString(Out, Column.Unit);
    Out += ", \"scale\": ";
    AppendNumber(Out, Column.Scale);
    Out += ", \"offset\": ";
    AppendNumber(Out, Column.Offset);
    Out += ", \"low\": ";
    AppendOptional(Out, Column.Low);
    Out += ", \"high\": ";
    AppendOptional(Out, Column.High);
    Out += "}";
  }
  Out += Columns.empty() ? "]" : "\n  ]";
  return Out;
}

std::string MetaText(const TRecordingMeta& Meta) {
  std::string Out = "{\n  \"program\": ";
  AppendJsonString(Out, Meta.Program);
  Out += ",\n  \"format\": ";
  Out += Meta.Format == rfCsv ? "\"csv\"" : "\"jsonl\"";
  Out += ",\n  \"board\": {\"product_id\": \"" + HexWord(Meta.ProductId) +
         "\", \"index\": " + std::to_string(Meta.DeviceIndex) + "},\n  \"library\": ";
  AppendJsonString(Out, Meta.Library);
  Out += ",\n  \"interval_s\": ";
  if (Meta.Interval)
    AppendNumber(Out, static_cast<double>(Meta.Interval->count()) / 1e6);
  else
    Out += "null";
  Out += ",\n  \"started\": \"";
  AppendUtcTime(Out, Meta.Started);
  // The input ranges, per column, in volts: where each channel's readings can lie.
  Out += "\",\n  \"input_ranges_v\": {";
  bool First = true;
  for (const TColumnMeta& Column : Meta.Columns) {
    if (!Column.Range) continue;
    Out += First ? "" : ", ";
    First = false;
    AppendJsonString(Out, Column.Name);
    Out += ": [";
    AppendNumber(Out, Column.Range->Min / 1000.0);
    Out += ", ";
    AppendNumber(Out, Column.Range->Max / 1000.0);
    Out += "]";
  }
  Out += "},\n  " + ColumnsText(Meta.Columns) + "\n}\n";
  return Out;
}

bool WriteMeta(const std::string& RecordingPath, const TRecordingMeta& Meta, std::string& Error) {
  // A device or a pipe has no folder of its own to describe it in.
  if (TSystemFile::NotRegular(RecordingPath)) return true;
  const std::string Path = MetaPathFor(RecordingPath);
  const std::string Temporary = Path + ".tmp";
  const std::string Text = MetaText(Meta);
  TSystemFile File;
  std::size_t Done = 0;
  if (!File.Open(Temporary, faReplace) || !File.Write(Text.data(), Text.size(), Done) ||
      !File.Sync()) {
    Error = Temporary + ": cannot write: " + SystemErrorText(File.Error());
    File.Close();
    std::error_code Ignored;
    std::filesystem::remove(PathFromText(Temporary), Ignored);
    return false;
  }
  File.Close();
  std::error_code Code;
  std::filesystem::rename(PathFromText(Temporary), PathFromText(Path), Code);
  if (Code) {
    Error = Path + ": cannot write: " + Code.message();
    std::filesystem::remove(PathFromText(Temporary), Code);
    return false;
  }
  return true;
}

bool MetaAllowsAppend(const std::string& RecordingPath, const std::vector<TColumnMeta>& Columns,
                      std::string& Error) {
  const std::string Path = MetaPathFor(RecordingPath);
  TSystemFile File;
  if (!File.Open(Path, faRead)) {
    if (TSystemFile::Exists(Path)) {
      Error = Path + ": cannot open: " + SystemErrorText(File.Error());
      return false;
    }
    // Written before sidecars: its columns are volts.
    for (const TColumnMeta& Column : Columns)
      if (Column.Unit != "V" || Column.Scale != 1 || Column.Offset != 0 || Column.Low ||
          Column.High) {
        Error = RecordingPath + " holds volts; the channel table would add " + Column.Name +
                " in " + Column.Unit + " (--volts adds volts)";
        return false;
      }
    return true;
  }
  std::uint64_t Size = 0;
  std::string Text;
  std::size_t Got = 0;
  if (File.Size(Size)) {
    Text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Size, 16u << 20)));
    if (!File.ReadAt(Text.data(), Text.size(), 0, Got)) Got = 0;
    Text.resize(Got);
  }
  if (Text.find(ColumnsText(Columns)) == std::string::npos) {
    Error = RecordingPath + " was recorded with another channel table (" + Path +
            " says what it holds)";
    return false;
  }
  return true;
}
