#pragma once
// A recording's rows read back as they stream in, from bytes fed in pieces of any size, so a
// file of any length is read in bounded memory. Either format the recorder writes:
//
// CSV: a header line "scan,time,<column>..." (names quoted as RFC 4180 has it, a UTF-8 byte
// order mark allowed), then one line per scan; LF or CRLF line ends. An empty field is a
// reading the board left unwritten.
// JSON Lines: one object per line, "scan", "time" and the columns; the first line names the
// columns in its order, the others may give them in any order. null is an unwritten reading;
// "NaN", "+Inf" and "-Inf" are strings.
//
// The scan is a whole number, the time "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC. Readings are numbers
// with '.' as the decimal point, or NaN, +Inf, -Inf. Empty lines are passed over. The first
// line at fault ends the parse: the rows before it stand, and Fault() says what and where.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FileValues.h"  // the row time read back: ParseUtcMs
#include "RowFormat.h"

// One scan as the file has it, valid during the handler's call only.
struct TRecordingRow {
  uint64_t Scan = 0;
  int64_t UtcMs = 0;  // milliseconds since 1970-01-01T00:00:00Z
  uint64_t Line = 0;  // counted from 1
  // One per column: the reading, NaN where it is unwritten or not a number.
  std::span<const double> Values;
  // One per column: nonzero where the file left the reading unwritten.
  std::span<const unsigned char> Unwritten;
};

struct TParseFault {
  uint64_t Line = 0;
  std::string What;  // "ch3: \"abc\" is not a number"
};

// Lines longer than this are taken for something other than a recording.
constexpr std::size_t LongestRecordingLine = 1 << 20;

class TRecordingParser {
 public:
  // Returning false stops the parse; that is not a fault.
  using TRowHandler = std::function<bool(const TRecordingRow& Row)>;

  TRecordingParser(TRowFormat Format, TRowHandler OnRow);
  // For the lines after the header Header has read, on their own: the same columns, the lines
  // counted from 1. A file cut at its line ends is read in parts, each by one of these.
  TRecordingParser(const TRecordingParser& Header, TRowHandler OnRow);
  // Ready for the next part: nothing pending, no fault, lines counted from 1 again.
  void Restart();

  // The next bytes of the file. False once the parse has ended, by a fault or the handler.
  bool Feed(std::string_view Bytes);
  // The file has ended: a last line without its line end is a fault (a recording cut short).
  void Finish();

  TRowFormat Format() const { return FFormat; }
  bool HeaderRead() const { return FHeaderRead; }
  // The value columns' names, in the header's (or the first line's) order, once it is read.
  const std::vector<std::string>& Columns() const { return FColumns; }
  uint64_t Rows() const { return FRows; }
  // Lines whose end has been seen.
  uint64_t Lines() const { return FLine - 1; }
  bool Ended() const { return FEnded; }
  const std::optional<TParseFault>& Fault() const { return FFault; }

 private:
  bool Stop(uint64_t Line, std::string What);
  bool FeedHeader(std::string_view& Bytes);
  bool HeaderRecord(std::string_view Record);
  bool CsvHeader(std::string_view Record);
  bool JsonFirstLine(std::string_view Line);
  bool Line(std::string_view Line);
  bool CsvRow(std::string_view Line);
  bool JsonRow(std::string_view Line);
  bool Value(std::size_t Column, std::string_view Text);
  bool NotANumber(std::size_t Column, std::string_view Text);
  bool Deliver(std::string_view TimeText);

  TRowFormat FFormat;
  TRowHandler FOnRow;
  bool FHeaderRead = false;
  bool FEnded = false;
  bool FInQuotes = false;    // within a quoted field of the CSV header
  std::size_t FScanned = 0;  // header bytes already searched for its end
  std::string FPending;      // the line (or header) begun and not yet ended
  uint64_t FLine = 1;        // of the next line to end
  uint64_t FRows = 0;
  std::optional<TParseFault> FFault;

  std::vector<std::string> FColumns;
  std::unordered_map<std::string_view, std::size_t> FColumnOf;  // JSON keys to columns
  std::vector<double> FValues;
  std::vector<unsigned char> FUnwritten;
  std::vector<uint64_t> FSeen;  // JSON: the line that last gave each column
  uint64_t FScan = 0;
  std::string FScratch, FFieldText, FTimeText;
  std::string FLastTimeText;  // the time of the row before, and what it reads as
  int64_t FLastUtcMs = 0;
  bool FTimeKnown = false;
};

// A reading as a field or a JSON string gives it: a number ('.' as the decimal point, an
// exponent allowed), NaN, +Inf, -Inf (any case). None when it is something else.
std::optional<double> ParseReadingText(std::string_view Text);

// A field or a name in a message: quoted, on one line, at most about 40 characters.
std::string EchoText(std::string_view Text);
