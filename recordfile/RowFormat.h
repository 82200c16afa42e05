#pragma once
// Rows of the recorder's files, one per scan: the scan index, the UTC time the scan completed,
// then each selected channel's reading: in volts, or in its unit when the channel table scales
// it (unit value = scale × volts + offset). A column is named after its channel: its name in
// the table, or "ch<N>". CSV (RFC 4180 with a header line and LF line
// ends) or JSON Lines (one object per scan, the same names as the CSV header). Names are
// quoted as every CSV field is (text/CsvText.h) and written to JSON as valid UTF-8
// (text/JsonText.h).
//
// A reading is the window's caption text with '.' as the decimal separator, whatever the
// locale; a channel the board left unwritten is an empty CSV field or JSON null; "NaN", "+Inf"
// and "-Inf" are strings in JSON. Raw rows carry each reading's shortest round-trip text.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelRange.h"
#include "FileValues.h"  // the row time and the raw reading
#include "WrittenChannels.h"

enum TRowFormat { rfCsv, rfJsonLines };

// The format a file's name says: ".csv", ".jsonl" (or ".json"); else Otherwise.
TRowFormat RowFormatOfName(const std::string& Path, TRowFormat Otherwise);

// One column of readings: its channel, its name and the line from volts to its unit.
struct TRowColumn {
  int Channel = 0;
  std::string Name;  // empty: "ch<N>"
  double Scale = 1;
  double Offset = 0;
};

class TRowFormatter {
 public:
  // Columns of volts named "ch<N>".
  TRowFormatter(TRowFormat Format, std::vector<int> Channels, bool Raw);
  TRowFormatter(std::vector<TRowColumn> Columns, TRowFormat Format, bool Raw);

  TRowFormat Format() const;
  const std::vector<int>& Channels() const;
  // The CSV header line with its LF; empty for JSON Lines.
  const std::string& Header() const;
  // What a file must begin with to take these rows: the CSV header, or for JSON Lines (whose
  // lines name their own channels) the start of an object of this format.
  const std::string& FileStart() const;

  // Appends one whole row with its LF; a channel whose bit of Written is clear gets an empty
  // field, whatever its reading. Allocates only when Out lacks room.
  void AppendRow(std::string& Out, uint64_t ScanIndex,
                 std::chrono::system_clock::time_point CompletedAt,
                 const std::array<double, ChannelCount>& Readings,
                 const TWrittenChannels& Written) const;

 private:
  // A delivered reading; unwritten ones are decided before.
  void AppendValue(std::string& Out, double Reading) const;
  // Every column's prefix and reading, not raw.
  void AppendFields(std::string& Out, const std::array<double, ChannelCount>& Readings,
                    const TWrittenChannels& Written) const;

  TRowFormat FFormat;
  std::vector<int> FChannels;
  std::vector<TRowColumn> FColumns;
  bool FRaw;
  std::string FHeader;
  std::string FFileStart;
  std::vector<std::string> FFieldPrefixes;  // what precedes each channel's value in a row
  std::size_t FFieldsBound = 0;  // the most the fields take when each reading has thousandths
};

// A reading in a column's unit: Scale × Reading + Offset, rounded once after each operation
// whatever the compiler could fuse. Non-finite readings stay as they are; only a written
// reading is converted, which the scan's mask decides.
double ToColumnUnit(const TRowColumn& Column, double Reading);
