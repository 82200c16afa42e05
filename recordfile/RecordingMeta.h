#pragma once
// What a recording's column header cannot carry, in a sidecar file beside it: NAME.meta.json
// for NAME. The recording itself stays a plain CSV or JSON Lines file that any reader takes
// with no options; the sidecar is one JSON document, written whole (a temporary file renamed
// over it, synced) before the first row. Numbers in it read back to the same double.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BringUp.h"
#include "ChannelRange.h"
#include "RowFormat.h"

struct TColumnMeta {
  int Channel = 0;
  std::string Name;  // the column's name in the file
  std::string Unit = "V";
  double Scale = 1;
  double Offset = 0;
  std::optional<double> Low, High;     // limits in the unit
  std::optional<TChannelRange> Range;  // the input range in thousandths of a volt, when known
};

struct TRecordingMeta {
  std::string Program;  // "quillonscan-cli 0.1.0"
  uint32_t ProductId = 0;
  uint32_t DeviceIndex = 0;
  std::string Library;                                // the device library's file
  std::optional<std::chrono::microseconds> Interval;  // none: back to back
  std::chrono::system_clock::time_point Started{};
  TRowFormat Format = rfCsv;
  std::vector<TColumnMeta> Columns;
  std::string Events;  // the event log's file name, beside the recording; empty: none
};

// What both programs know when a recording starts: the program's name and version, the board
// as brought up (its input ranges go to the columns when it gave them), the device library,
// the interval when timed, the start, the format and the columns.
TRecordingMeta RecordingMetaOf(const std::string& Program, const TBringUpResult& BringUp,
                               const std::string& Library,
                               std::optional<std::chrono::microseconds> Interval,
                               std::chrono::system_clock::time_point Started, TRowFormat Format,
                               std::vector<TColumnMeta> Columns);

std::string MetaPathFor(const std::string& RecordingPath);
// A file of a recording named by its start: "run.csv" begun at 2026-12-15 04:12:00.123 UTC is
// "run-20261215T041200.123Z.csv", in the same folder. Rotated and triggered files are named so.
std::string StampedPath(const std::string& Path, std::chrono::system_clock::time_point Utc);
// The document, with a final LF.
std::string MetaText(const TRecordingMeta& Meta);
// The columns a sidecar's text describes (their ranges are not read back). False with a short
// reason when it is not a sidecar.
bool ReadMetaColumns(std::string_view Text, std::vector<TColumnMeta>& Columns, std::string& Error);
// The event log the sidecar names (a file name beside the recording); empty when it names
// none, as a sidecar written before event logs. False with a short reason when it is not a
// sidecar or "events" is not a text.
bool ReadMetaEvents(std::string_view Text, std::string& Events, std::string& Error);
// The whole description a sidecar's text gives, as MetaText wrote it: MetaText of what is read
// gives the same document. A sidecar of an earlier program lacking a member reads with its
// default. False with a short reason when it is not a sidecar.
bool ReadRecordingMeta(std::string_view Text, TRecordingMeta& Meta, std::string& Error);
// Nothing is written beside a recording that is a device or a pipe.
bool WriteMeta(const std::string& RecordingPath, const TRecordingMeta& Meta, std::string& Error);

// Whether rows of Columns may be added to the recording at RecordingPath: its sidecar names
// the same columns with the same units, scaling and limits, or it has none (a file written
// before sidecars) and every column is a plain volts column. False with the reason otherwise.
bool MetaAllowsAppend(const std::string& RecordingPath, const std::vector<TColumnMeta>& Columns,
                      std::string& Error);
