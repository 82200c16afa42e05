/*
 * Turns scans into the JSON text of a batch message and back, and reads an event message through
 * the event log's own reader. AppendPublishedScan adds one scan object to the caller's string; the
 * BatchText that takes text puts the station and index range around such objects, and the one that
 * takes a TScanBatch builds the same form from a batch already in memory. ReadScanBatch checks
 * shape and order while it fills a batch of its own, which reaches the caller only when the last
 * check has passed. The functions share no state; what ties them is that the reader accepts the
 * form the writers give.
 */
#include "ScanMessages.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "EventLog.h"
#include "FileValues.h"
#include "JsonText.h"

namespace {

// JSON has no number for NaN or an infinity, so such a value is written as a quoted string. Its
// spelling must be one that NonFinite knows, or ReadScanBatch refuses the whole batch.
void AppendValue(std::string& Out, double Value) {
  if (std::isfinite(Value)) {
    AppendRawReading(Out, Value);
  } else {
    Out += '"';
    AppendRawReading(Out, Value);
    Out += '"';
  }
}

// Its constant false lets a check set the reason and leave in one statement.
bool Refuse(std::string& Error, const char* Why) {
  Error = Why;
  return false;
}

// The match is exact: "nan", "Inf" without its sign or an empty text gives none, which the caller
// turns into a refusal.
std::optional<double> NonFinite(const std::string& Text) {
  if (Text == "NaN") return std::nan("");
  if (Text == "+Inf") return HUGE_VAL;
  if (Text == "-Inf") return -HUGE_VAL;
  return std::nullopt;
}

}  // namespace

void AppendPublishedScan(std::string& Out, uint64_t Index,
                         std::chrono::system_clock::time_point Utc,
                         const std::vector<TRowColumn>& Columns,
                         const std::array<double, ChannelCount>& Readings,
                         const TWrittenChannels& Written) {
  Out += "{\"index\":";
  Out += std::to_string(Index);
  Out += ",\"time\":\"";
  AppendUtcTime(Out, Utc);
  Out += "\",\"values\":[";
  bool First = true;
  for (const TRowColumn& Column : Columns) {
    if (!First) Out += ',';
    First = false;
    // The bit is tested before the reading is looked at, so a number left in the array for an
    // unwritten channel does not go out. The null holds the column's place: values are matched to
    // columns by position alone.
    if (!Written.Test(Column.Channel))
      Out += "null";
    else
      AppendValue(Out, ToColumnUnit(Column, Readings[static_cast<std::size_t>(Column.Channel)]));
  }
  Out += "]}";
}

std::string BatchText(std::string_view Station, uint64_t First, uint64_t Last,
                      std::string_view Scans) {
  std::string Out;
  // The fixed text and the name's quotes take 42 characters, which leaves 22 of the 64 for the two
  // indices. Longer indices or an escaped name only make the string grow once more.
  Out.reserve(Scans.size() + Station.size() + 64);
  Out += "{\"station\":";
  AppendJsonString(Out, Station);
  Out += ",\"first\":";
  Out += std::to_string(First);
  Out += ",\"last\":";
  Out += std::to_string(Last);
  Out += ",\"scans\":[";
  // Copied as it stands, with no escaping or check: the caller must pass finished objects with
  // commas between them, and First and Last must be the first and last object's index for
  // ReadScanBatch to accept the result.
  Out += Scans;
  Out += "]}";
  return Out;
}

// The values of a TScanBatch are in the columns' units already, so unlike AppendPublishedScan this
// converts nothing.
std::string BatchText(const TScanBatch& Batch) {
  std::string Scans;
  for (const TPublishedScan& Scan : Batch.Scans) {
    if (!Scans.empty()) Scans += ',';
    Scans += "{\"index\":";
    Scans += std::to_string(Scan.Index);
    Scans += ",\"time\":\"";
    AppendUtcTime(Scans, Scan.Utc);
    Scans += "\",\"values\":[";
    for (std::size_t I = 0; I < Scan.Values.size(); ++I) {
      if (I > 0) Scans += ',';
      if (Scan.Values[I])
        AppendValue(Scans, *Scan.Values[I]);
      else
        Scans += "null";
    }
    Scans += "]}";
  }
  return BatchText(Batch.Station, Batch.First, Batch.Last, Scans);
}

bool ReadScanBatch(std::string_view Text, TScanBatch& Out, std::string& Error) {
  // No exceptions: a hostile document is a false, never a throw, whatever its depth or form.
  const nlohmann::json Doc = nlohmann::json::parse(Text, nullptr, false);
  // With exceptions off, the parser reports bad text as a discarded value, which has to be ruled
  // out before the document is searched.
  if (Doc.is_discarded()) return Refuse(Error, "not JSON");
  if (!Doc.is_object()) return Refuse(Error, "not a JSON object");
  const auto Station = Doc.find("station");
  const auto First = Doc.find("first");
  const auto Last = Doc.find("last");
  const auto Scans = Doc.find("scans");
  if (Station == Doc.end() || !Station->is_string()) return Refuse(Error, "no \"station\" text");
  // Of 7, -7 and 7.0 only the first counts as unsigned. A whole number too large for 64 bits is
  // parsed as floating point, so it is refused here and cannot wrap round.
  if (First == Doc.end() || !First->is_number_unsigned())
    return Refuse(Error, "no \"first\" scan index");
  if (Last == Doc.end() || !Last->is_number_unsigned())
    return Refuse(Error, "no \"last\" scan index");
  // An empty array is refused too: front() and back() below, and in the recorder's Scans, need at
  // least one scan.
  if (Scans == Doc.end() || !Scans->is_array() || Scans->empty())
    return Refuse(Error, "no \"scans\" array");

  // Filled apart from Out, so a refusal halfway leaves the caller's batch as it was.
  TScanBatch Batch;
  Batch.Station = Station->get<std::string>();
  Batch.First = First->get<uint64_t>();
  Batch.Last = Last->get<uint64_t>();
  if (Batch.Station.empty()) return Refuse(Error, "an empty station name");
  if (Batch.Last < Batch.First) return Refuse(Error, "\"last\" before \"first\"");
  Batch.Scans.reserve(Scans->size());
  for (const nlohmann::json& Each : *Scans) {
    if (!Each.is_object()) return Refuse(Error, "a scan that is not an object");
    const auto Index = Each.find("index");
    const auto Time = Each.find("time");
    const auto Values = Each.find("values");
    if (Index == Each.end() || !Index->is_number_unsigned())
      return Refuse(Error, "a scan with no \"index\"");
    if (Time == Each.end() || !Time->is_string()) return Refuse(Error, "a scan with no \"time\"");
    if (Values == Each.end() || !Values->is_array())
      return Refuse(Error, "a scan with no \"values\" array");
    TPublishedScan Scan;
    Scan.Index = Index->get<uint64_t>();
    if (Scan.Index < Batch.First || Scan.Index > Batch.Last)
      return Refuse(Error, "a scan index outside first..last");
    // Strictly rising, but gaps are allowed: 5, 6, 9 passes with first 5 and last 9, while 5, 5
    // does not.
    if (!Batch.Scans.empty() && Scan.Index <= Batch.Scans.back().Index)
      return Refuse(Error, "scan indices not rising");
    const std::optional<int64_t> Ms = ParseUtcMs(Time->get_ref<const std::string&>());
    if (!Ms) return Refuse(Error, "a scan time that is not a UTC time");
    // A real date the clock cannot hold (its ticks overflow some centuries away) is refused too.
    using TClockMs = std::chrono::milliseconds;
    // With nanosecond ticks the bound is 9223372036854 ms, about 292 years either side of 1970. It
    // is cut to whole milliseconds, so the cast back to ticks below cannot overflow.
    constexpr auto Clock = std::chrono::system_clock::duration::max();
    if (*Ms > std::chrono::duration_cast<TClockMs>(Clock).count() ||
        *Ms < -std::chrono::duration_cast<TClockMs>(Clock).count())
      return Refuse(Error, "a scan time outside the clock's range");
    Scan.Utc = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(*Ms)));
    Scan.Values.reserve(Values->size());
    for (const nlohmann::json& Value : *Values) {
      if (Value.is_null()) {
        Scan.Values.emplace_back();
      } else if (Value.is_number()) {
        Scan.Values.emplace_back(Value.get<double>());
      } else if (Value.is_string()) {
        const std::optional<double> Special = NonFinite(Value.get_ref<const std::string&>());
        if (!Special) return Refuse(Error, "a value that is not a number");
        Scan.Values.push_back(Special);
      } else {
        return Refuse(Error, "a value that is not a number");
      }
    }
    // The recorder compares only a batch's first scan with its columns, and relies on this check
    // for the rest.
    if (!Batch.Scans.empty() && Scan.Values.size() != Batch.Scans.front().Values.size())
      return Refuse(Error, "scans of different widths");
    Batch.Scans.push_back(std::move(Scan));
  }
  if (Batch.Scans.front().Index != Batch.First || Batch.Scans.back().Index != Batch.Last)
    return Refuse(Error, "first or last not the batch's own");
  Out = std::move(Batch);
  return true;
}

bool ReadPublishedEvent(std::string_view Text, TEvent& Out, std::string& Error) {
  // One line: an LF inside would be a second event.
  if (Text.find('\n') != std::string_view::npos) return Refuse(Error, "more than one line");
  // The message carries its line without the LF that ends it in a log, so one is put back for the
  // reader.
  TEventLogContents Read = ReadEventLogBytes(std::string(Text) + "\n", "event");
  if (!Read.Error.empty()) {
    // Drops the source's name in front of the reason: "event: some reason" becomes "some reason".
    Error = Read.Error.substr(Read.Error.find(": ") + 2);
    return false;
  }
  // Text can pass the reader without error and yet hold no event, and front() below needs one.
  if (Read.Events.size() != 1) return Refuse(Error, "not an event log line");
  Out = std::move(Read.Events.front());
  return true;
}
