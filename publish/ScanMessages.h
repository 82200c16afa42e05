#pragma once
// The messages a station publishes under PREFIX/STATION, and the receiver's reading of them:
//
//   meta    retained: the recording's sidecar document, as MetaText writes it
//   state   retained: "online"; the broker sends "offline" for a station that goes silently
//   scans   a batch: {"station":"S","first":F,"last":L,"scans":[
//              {"index":F,"time":"2026-12-15T04:12:00.123Z","values":[1.25,null,"NaN"]},...]}
//   events  one event as its log line (EventLog.h), with no LF, its "seq" last: 1 for the run's
//           first event, one more for each after it
//
// A batch holds scans F to L in rising order (a failed scan is left out, as from a recording's
// rows), each with its values in the columns' order and unit: the shortest text that reads back
// to the same double, null for a channel the board left unwritten, "NaN", "+Inf" or "-Inf" for
// a reading that is not finite. A receiver keeps each (station, index) once: a batch sent again
// after a lost acknowledgement, or spooled and sent late, adds nothing it already has; and each
// (station, seq) of an event alike. An event of an earlier program has no seq: it is kept each
// time it is heard.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelRange.h"
#include "Event.h"
#include "RowFormat.h"
#include "WrittenChannels.h"

struct TPublishedScan {
  uint64_t Index = 0;
  std::chrono::system_clock::time_point Utc{};  // to the millisecond
  std::vector<std::optional<double>> Values;    // none: unwritten
};

struct TScanBatch {
  std::string Station;
  uint64_t First = 0;
  uint64_t Last = 0;
  std::vector<TPublishedScan> Scans;
};

// The topic levels under PREFIX/STATION.
inline constexpr std::string_view MetaTopic = "meta";
inline constexpr std::string_view StateTopic = "state";
inline constexpr std::string_view ScansTopic = "scans";
inline constexpr std::string_view EventsTopic = "events";

// One scan's object in a batch, the values converted to the columns' units; a channel with its
// bit of Written clear is null.
void AppendPublishedScan(std::string& Out, uint64_t Index,
                         std::chrono::system_clock::time_point Utc,
                         const std::vector<TRowColumn>& Columns,
                         const std::array<double, ChannelCount>& Readings,
                         const TWrittenChannels& Written);
// The batch around Scans, objects AppendPublishedScan wrote separated by commas.
std::string BatchText(std::string_view Station, uint64_t First, uint64_t Last,
                      std::string_view Scans);
// A whole batch, for a receiver's tests and for sending one again.
std::string BatchText(const TScanBatch& Batch);

// False with a short reason on anything that is not a batch of this form: not JSON, a field
// missing or of another type, indices not rising or outside first..last, a time that is not a
// real UTC time, scans of different widths. Never throws.
bool ReadScanBatch(std::string_view Text, TScanBatch& Out, std::string& Error);

// One event as its message carries it, its Seq set when it has one. False with the reader's
// reason on anything that is not one event log line. Never throws.
bool ReadPublishedEvent(std::string_view Text, TEvent& Out, std::string& Error);
