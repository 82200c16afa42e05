/*
 * Turns the description of a recording into a JSON sidecar beside it and reads it back.
 * RecordingMetaOf gathers the description, MetaText lays it out and WriteMeta stores it under the
 * name from MetaPathFor. The readers share ParseMeta, and ReadRecordingMeta builds on the two
 * narrower ones for columns and events. Each reader fills its result only once all it looks at has
 * passed, so a refusal leaves the caller's value as it was and gives the reason in Error.
 * MetaAllowsAppend uses the columns read back to decide whether more rows may join an existing
 * recording.
 */
#include "RecordingMeta.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "NumberText.h"
#include "ReplaceFile.h"
#include "SystemFile.h"
#include "Utf8Text.h"

namespace {

using TJson = nlohmann::ordered_json;

// Texts go in as valid UTF-8, so the document is whatever a name or a path held.
TJson Text(std::string_view Value) { return ValidUtf8(Value); }

// An absent value is written as null, so the key is still there; OptionalNumber reads null and a
// missing key alike.
TJson Optional(const std::optional<double>& Value) { return Value ? TJson(*Value) : TJson(); }

// The "0x" is part of the format: ReadRecordingMeta refuses a product id without it.
std::string HexWord(uint32_t Value) {
  std::string Text = "0x";
  AppendHexWord(Text, Value);
  return Text;
}

// The input range of a column is not written here; MetaText puts it in an object of its own, keyed
// by column name.
TJson ColumnsJson(const std::vector<TColumnMeta>& Columns) {
  TJson List = TJson::array();
  for (const TColumnMeta& Column : Columns)
    List.push_back(TJson{{"name", Text(Column.Name)},
                         {"channel", Column.Channel},
                         {"unit", Text(Column.Unit)},
                         {"scale", Column.Scale},
                         {"offset", Column.Offset},
                         {"low", Optional(Column.Low)},
                         {"high", Optional(Column.High)}});
  return List;
}

// A sidecar is a flat description; anything deeper is not one, and is not built in memory.
constexpr int DeepestNesting = 16;
// Thrown out of the parser's callback. A type of its own keeps it apart from the library's
// exceptions.
struct TTooDeep {};

// Document is assigned only after a complete parse, so on false it still holds what it held
// before.
bool ParseMeta(std::string_view Text, TJson& Document, std::string& Error) {
  try {
    // Depth is 0 at the root, so a value inside sixteen nested arrays passes and one inside
    // seventeen stops the parse. Throwing ends the work at once; returning false would only drop
    // that value and parse on.
    Document = TJson::parse(Text, [](int Depth, TJson::parse_event_t, TJson&) {
      if (Depth > DeepestNesting) throw TTooDeep{};
      return true;
    });
  } catch (const TTooDeep&) {
    Error = "nested too deep";
    return false;
  } catch (const TJson::parse_error& Fault) {
    // The byte counts from 1, one past the last for a document cut short.
    Error = (Fault.byte > Text.size() ? "the document ends early at byte " : "not JSON at byte ") +
            std::to_string(Fault.byte);
    return false;
  } catch (const TJson::out_of_range&) {
    // A number too large for a double: the library tells it apart from a parse fault.
    Error = "a number out of range";
    return false;
  }
  return true;
}

// False means the key holds something other than a number or null, such as the text "1.5"; Number
// is then left alone.
bool OptionalNumber(const TJson& Item, const char* Key, std::optional<double>& Number) {
  const auto Found = Item.find(Key);
  if (Found == Item.end() || Found->is_null()) {
    Number.reset();
    return true;
  }
  if (!Found->is_number()) return false;
  Number = Found->get<double>();
  return true;
}

// Order counts, and lists of different lengths are unequal. The input range is left out because
// ReadMetaColumns does not fill it, so comparing it would refuse columns that do match. Numbers
// are compared exactly, which works because the JSON library writes a double so that it reads back
// the same.
bool SameColumns(const std::vector<TColumnMeta>& A, const std::vector<TColumnMeta>& B) {
  return std::equal(
      A.begin(), A.end(), B.begin(), B.end(), [](const TColumnMeta& X, const TColumnMeta& Y) {
        return X.Name == Y.Name && X.Channel == Y.Channel && X.Unit == Y.Unit &&
               X.Scale == Y.Scale && X.Offset == Y.Offset && X.Low == Y.Low && X.High == Y.High;
      });
}

}  // namespace

// The event log's name is not set here; while it stays empty, MetaText leaves the "events" key
// out.
TRecordingMeta RecordingMetaOf(const std::string& Program, const TBringUpResult& BringUp,
                               const std::string& Library,
                               std::optional<std::chrono::microseconds> Interval,
                               std::chrono::system_clock::time_point Started, TRowFormat Format,
                               std::vector<TColumnMeta> Columns) {
  TRecordingMeta Meta;
  Meta.Program = Program;
  Meta.ProductId = BringUp.ProductId;
  Meta.DeviceIndex = BringUp.DeviceIndex;
  Meta.Library = Library;
  Meta.Interval = Interval;
  Meta.Started = Started;
  Meta.Format = Format;
  Meta.Columns = std::move(Columns);
  // Ranges are looked up by channel and not by position in the list, so each column's channel must
  // be one the board's ranges cover. Without ranges from the board, the columns keep what they
  // came with.
  if (BringUp.Ranges)
    for (TColumnMeta& Column : Meta.Columns)
      Column.Range = (*BringUp.Ranges)[static_cast<std::size_t>(Column.Channel)];
  return Meta;
}

// The suffix follows the whole name, extension included, so run.csv and run.jsonl in one folder
// get separate sidecars.
std::string MetaPathFor(const std::string& RecordingPath) { return RecordingPath + ".meta.json"; }

std::string StampedPath(const std::string& Path, std::chrono::system_clock::time_point Utc) {
  std::string Stamp;
  AppendUtcTime(Stamp, Utc);
  // No ':' (a Windows name cannot hold one) and no '-' inside the stamp.
  std::erase_if(Stamp, [](char Character) { return Character == '-' || Character == ':'; });
  // Cut as text, so the folder part stays exactly as given on every system.
#ifdef _WIN32
  const std::size_t Folder = Path.find_last_of("/\\");
#else
  const std::size_t Folder = Path.rfind('/');
#endif
  const std::size_t NameStart = Folder == std::string::npos ? 0 : Folder + 1;
  // The last dot may belong to a folder or begin the name, and neither starts an extension. In
  // "v1.2/run" the dot is at 2 and the name at 5, so the stamp goes to the end.
  std::size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || Dot <= NameStart) Dot = Path.size();  // ".name" has none
  return Path.substr(0, Dot) + "-" + Stamp + Path.substr(Dot);
}

std::string MetaText(const TRecordingMeta& Meta) {
  std::string Started;
  AppendUtcTime(Started, Meta.Started);
  // The input ranges, per column, in volts: where each channel's readings can lie.
  TJson Ranges = TJson::object();
  // Ranges are held in thousandths of a volt: -10000 and 10000 are written as the pair [-10.0,
  // 10.0]. A column without a range gets no entry, and of two columns with one name the later
  // one's range stands.
  for (const TColumnMeta& Column : Meta.Columns)
    if (Column.Range)
      Ranges[ValidUtf8(Column.Name)] = {Column.Range->Min / 1000.0, Column.Range->Max / 1000.0};
  // The keys keep this order in the file. An interval of 1500 microseconds is written as 0.0015,
  // and a missing one as null.
  TJson Document = {
      {"program", Text(Meta.Program)},
      {"format", Meta.Format == rfCsv ? "csv" : "jsonl"},
      {"board", {{"product_id", HexWord(Meta.ProductId)}, {"index", Meta.DeviceIndex}}},
      {"library", Text(Meta.Library)},
      {"interval_s",
       Meta.Interval ? TJson(static_cast<double>(Meta.Interval->count()) / 1e6) : TJson()},
      {"started", Started},
      {"input_ranges_v", Ranges},
      {"columns", ColumnsJson(Meta.Columns)}};
  // Last, so that a sidecar without an event log reads as before.
  if (!Meta.Events.empty()) Document["events"] = Text(Meta.Events);
  // The dump throws on text that is not valid UTF-8, which is why names, units and paths pass
  // through Text or ValidUtf8 first; a text field added here needs the same.
  return Document.dump(2) + '\n';
}

// An empty list is accepted and gives no columns. Keys that are not looked up are ignored, and
// Range stays unset.
bool ReadMetaColumns(std::string_view Text, std::vector<TColumnMeta>& Columns, std::string& Error) {
  TJson Document;
  if (!ParseMeta(Text, Document, Error)) return false;
  // For a document that is no object, List is only a placeholder; the test below checks is_object
  // first, so it is never followed.
  const auto List = Document.is_object() ? Document.find("columns") : Document.end();
  if (!Document.is_object() || List == Document.end() || !List->is_array()) {
    Error = "no \"columns\" list";
    return false;
  }
  std::vector<TColumnMeta> Read;
  for (std::size_t I = 0; I < List->size(); ++I) {
    const TJson& Item = (*List)[I];
    // Columns are counted from 1 in the message, so I = 2 reports "column 3". The lambda returns
    // false so that a check can refuse in one statement.
    const auto Refuse = [&](const std::string& What) {
      Error = "column " + std::to_string(I + 1) + ": " + What;
      return false;
    };
    if (!Item.is_object()) return Refuse("no \"name\"");
    const auto Name = Item.find("name");
    const auto Channel = Item.find("channel");
    const auto Unit = Item.find("unit");
    if (Name == Item.end() || !Name->is_string()) return Refuse("no \"name\"");
    // -1 stands for a missing or non-numeric channel and fails the range test below. Reading a
    // double lets 5.0 pass as channel 5 while 5.5 is refused, and the range is checked before the
    // cast to int.
    const double Number =
        Channel != Item.end() && Channel->is_number() ? Channel->get<double>() : -1;
    if (Number < 0 || Number >= ChannelCount || Number != std::floor(Number))
      return Refuse("no \"channel\" from 0 to 127");
    if (Unit != Item.end() && !Unit->is_string()) return Refuse("\"unit\" is not a text");
    TColumnMeta Column;
    Column.Name = Name->get<std::string>();
    Column.Channel = static_cast<int>(Number);
    if (Unit != Item.end()) Column.Unit = Unit->get<std::string>();
    std::optional<double> Scale, Offset;
    if (!OptionalNumber(Item, "scale", Scale) || !OptionalNumber(Item, "offset", Offset) ||
        !OptionalNumber(Item, "low", Column.Low) || !OptionalNumber(Item, "high", Column.High))
      return Refuse("scale, offset and the limits are numbers or null");
    // Without a scale and offset the column is taken unscaled, as factor 1 and offset 0. Missing
    // limits have no such default and stay empty.
    Column.Scale = Scale.value_or(1.0);
    Column.Offset = Offset.value_or(0.0);
    Read.push_back(std::move(Column));
  }
  Columns = std::move(Read);
  return true;
}

// A sidecar without an event log is valid: a missing key or null clears Events and returns true,
// which the caller can tell from an error only by the result.
bool ReadMetaEvents(std::string_view Text, std::string& Events, std::string& Error) {
  TJson Document;
  if (!ParseMeta(Text, Document, Error)) return false;
  if (!Document.is_object()) {
    Error = "not a JSON object";
    return false;
  }
  const auto Found = Document.find("events");
  if (Found == Document.end() || Found->is_null()) {
    Events.clear();
    return true;
  }
  if (!Found->is_string()) {
    Error = "\"events\" is not a file name";
    return false;
  }
  Events = Found->get<std::string>();
  return true;
}

// Stricter than ReadMetaColumns: a fault in any field it knows refuses the whole sidecar. A
// missing or null field other than the columns is accepted and keeps its default.
bool ReadRecordingMeta(std::string_view Text, TRecordingMeta& Meta, std::string& Error) {
  TRecordingMeta Read;
  if (!ReadMetaColumns(Text, Read.Columns, Error) || !ReadMetaEvents(Text, Read.Events, Error))
    return false;
  TJson Document;
  // The result can be ignored: the same text has just parsed twice, and ReadMetaColumns has
  // established that it is an object, which the find calls below rely on.
  ParseMeta(Text, Document, Error);  // read above already
  const auto Refuse = [&Error](const char* Why) {
    Error = Why;
    return false;
  };
  // True with Out untouched when the key is missing or null, so the defaults set by the caller
  // stand; false only for a value that is not a text.
  const auto TextOf = [&Document](const char* Key, std::string& Out) {
    const auto Found = Document.find(Key);
    if (Found == Document.end() || Found->is_null()) return true;
    if (!Found->is_string()) return false;
    Out = Found->get<std::string>();
    return true;
  };
  std::string Format = "csv", Started;
  if (!TextOf("program", Read.Program) || !TextOf("library", Read.Library) ||
      !TextOf("format", Format) || !TextOf("started", Started))
    return Refuse("program, library, format and started are texts");
  if (Format != "csv" && Format != "jsonl") return Refuse("\"format\" is not csv or jsonl");
  Read.Format = Format == "csv" ? rfCsv : rfJsonLines;
  // An empty start time counts as none given and leaves the default.
  if (!Started.empty()) {
    const std::optional<int64_t> Ms = ParseUtcMs(Started);
    // The clock may count in finer ticks than milliseconds, and a time beyond its reach would
    // overflow in the conversion below. With nanosecond ticks in 64 bits the limit is
    // 9,223,372,036,854 ms either side of the epoch.
    constexpr int64_t Reach = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::duration::max())
                                  .count();
    if (!Ms || *Ms > Reach || *Ms < -Reach) return Refuse("\"started\" is not a UTC time");
    Read.Started = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(*Ms)));
  }
  // The board may be missing as a whole, but not in part: once present, it needs both the product
  // id and the index.
  if (const auto Board = Document.find("board"); Board != Document.end() && !Board->is_null()) {
    const auto Product = Board->is_object() ? Board->find("product_id") : Board->end();
    const auto Index = Board->is_object() ? Board->find("index") : Board->end();
    // A whole number without a sign is required, so -1 and 1.0 are both refused as an index, and
    // the bound keeps the later cast to 32 bits from cutting anything off.
    if (!Board->is_object() || Product == Board->end() || !Product->is_string() ||
        Index == Board->end() || !Index->is_number_unsigned() ||
        Index->get<uint64_t>() > UINT32_MAX)
      return Refuse("\"board\" is not a product id and an index");
    const std::string& Id = Product->get_ref<const std::string&>();
    char* End = nullptr;
    const unsigned long long Value = std::strtoull(Id.c_str(), &End, 16);
    // strtoull by itself accepts leading spaces, a sign, a missing prefix and trailing text, so
    // the prefix and the end position are checked too. "0x12" gives 18; "0x" is too short, and
    // "0x1G" stops before its end. A number too long for 64 bits comes back as the largest one and
    // fails the 32-bit bound.
    if (Id.size() < 3 || Id.compare(0, 2, "0x") != 0 || End != Id.c_str() + Id.size() ||
        Value > UINT32_MAX)
      return Refuse("\"board\" is not a product id and an index");
    Read.ProductId = static_cast<uint32_t>(Value);
    Read.DeviceIndex = static_cast<uint32_t>(Index->get<uint64_t>());
  }
  if (const auto Interval = Document.find("interval_s");
      Interval != Document.end() && !Interval->is_null()) {
    // -1 stands for a value that is not a number and fails the test below. Under 1e9 seconds the
    // count stays under 1e15 microseconds, which fits 64 bits; zero is allowed.
    const double Seconds = Interval->is_number() ? Interval->get<double>() : -1;
    if (!(Seconds >= 0 && Seconds < 1e9)) return Refuse("\"interval_s\" is not a duration");
    // Rounding undoes the small error of a decimal fraction held in binary, so 0.0015 returns as
    // 1500 and cannot fall to 1499.
    Read.Interval = std::chrono::microseconds(std::llround(Seconds * 1e6));
  }
  if (const auto Ranges = Document.find("input_ranges_v");
      Ranges != Document.end() && !Ranges->is_null()) {
    if (!Ranges->is_object()) return Refuse("\"input_ranges_v\" is not an object");
    for (TColumnMeta& Column : Read.Columns) {
      // The key is built as MetaText builds it. A column without an entry keeps no range, and
      // entries that match no column are ignored.
      const auto Range = Ranges->find(ValidUtf8(Column.Name));
      if (Range == Ranges->end()) continue;
      // The limit of a million volts keeps the value in thousandths at or below 1e9, within a
      // 32-bit integer.
      if (!Range->is_array() || Range->size() != 2 || !(*Range)[0].is_number() ||
          !(*Range)[1].is_number() || std::fabs((*Range)[0].get<double>()) > 1e6 ||
          std::fabs((*Range)[1].get<double>()) > 1e6)
        return Refuse("an input range is not two volts");
      Column.Range =
          TChannelRange{static_cast<int32_t>(std::lround((*Range)[0].get<double>() * 1000)),
                        static_cast<int32_t>(std::lround((*Range)[1].get<double>() * 1000))};
    }
  }
  Meta = std::move(Read);
  return true;
}

// True also means there was nothing to write, as for a device or a pipe. Callers cannot conclude
// from it that a sidecar exists.
bool WriteMeta(const std::string& RecordingPath, const TRecordingMeta& Meta, std::string& Error) {
  // A device or a pipe has no folder of its own to describe it in.
  if (TSystemFile::NotRegular(RecordingPath)) return true;
  TReplaceFault Fault;
  if (!ReplaceFile(MetaPathFor(RecordingPath), MetaText(Meta), Fault)) {
    // The message takes its path from the fault and not from RecordingPath, so it names the file
    // that could not be written.
    Error = Fault.File + ": cannot write: " + Fault.Reason;
    return false;
  }
  return true;
}

// Rows may be added only if they mean the same as those already in the file. With a sidecar, its
// columns must match; without one, the new columns must be plain volts with no scaling or limits.
bool MetaAllowsAppend(const std::string& RecordingPath, const std::vector<TColumnMeta>& Columns,
                      std::string& Error) {
  const std::string Path = MetaPathFor(RecordingPath);
  TSystemFile File;
  if (!File.Open(Path, faRead)) {
    // A sidecar that exists but cannot be opened must not pass for a missing one: its columns are
    // unknown, so the append is refused.
    if (TSystemFile::Exists(Path)) {
      Error = Path + ": cannot open: " + SystemErrorText(File.Error());
      return false;
    }
    // Written before sidecars: its columns are volts.
    for (const TColumnMeta& Column : Columns)
      if (Column.Unit != "V" || Column.Scale != 1 || Column.Offset != 0 || Column.Low ||
          Column.High) {
        // The first column that is not plain volts ends the check and is the one named.
        Error = RecordingPath + " holds volts; the channel table would add " + Column.Name +
                " in " + Column.Unit + " (--volts adds volts)";
        return false;
      }
    return true;
  }
  std::uint64_t Size = 0;
  std::string Text;
  std::size_t Got = 0;
  // A failed size or read leaves Text empty. That is not JSON, so it ends in the refusal below and
  // not in an append.
  if (File.Size(Size)) {
    // At most 16 MiB (16,777,216 bytes) are read, whatever size the file reports; a description
    // cut off there no longer parses and is refused.
    Text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Size, 16u << 20)));
    if (!File.ReadAt(Text.data(), Text.size(), 0, Got)) Got = 0;
    Text.resize(Got);
  }
  // The same columns with the same units, scaling and limits, however the file lays them out.
  std::vector<TColumnMeta> Described;
  // The parser's own reason is dropped: an unreadable sidecar and one with different columns give
  // the same message, which points to the sidecar.
  std::string Unused;
  if (!ReadMetaColumns(Text, Described, Unused) || !SameColumns(Described, Columns)) {
    Error = RecordingPath + " was recorded with another channel table (" + Path +
            " says what it holds)";
    return false;
  }
  return true;
}
