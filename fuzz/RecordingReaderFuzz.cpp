// A recording read back from arbitrary bytes, as CSV and as JSON Lines, with and without a
// sidecar. The input is [choice][sidecar length, 2 bytes][sidecar][recording]: the choice picks
// the format the parser is made for, whether the sidecar is there, the size of the pieces the
// bytes are fed in and whether the history gets a small cap.
//
// The parser gives no more scans than the lines that end, each scan with one reading per
// column, and the same rows and fault however the bytes are cut; the reader's history holds
// exactly the scans read; the figures count every scan; every message names the file.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "RecordingParser.h"
#include "RecordingReader.h"
#include "RecordingStatistics.h"

namespace {

struct TRowSeen {
  uint64_t Scan;
  int64_t UtcMs;
  uint64_t Line;
  std::vector<double> Values;
  std::vector<unsigned char> Unwritten;
};

struct TParse {
  std::vector<TRowSeen> Rows;
  std::vector<std::string> Columns;
  std::optional<TParseFault> Fault;
};

bool OneLine(const std::string& Text) {
  for (const char C : Text)
    if (static_cast<unsigned char>(C) < 0x20 || C == '\x7F') return false;
  return !Text.empty();
}

// Every line of a note or an error begins with the file's (or its sidecar's) name.
bool Named(const std::string& Text, const std::string& Name) {
  if (Text.empty()) return true;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    const std::string Line = Text.substr(Start, End - Start);
    if (!(Line.starts_with(Name + ":") || Line.starts_with(Name + ".meta.json:")) || !OneLine(Line))
      return false;
    Start = End + 1;
  }
  return true;
}

TParse Parse(TRowFormat Format, std::string_view Bytes, std::size_t Piece, uint64_t LineEnds) {
  TParse Result;
  TRecordingParser Parser(Format, [&](const TRecordingRow& Row) {
    FUZZ_REQUIRE(Row.Values.size() == Parser.Columns().size());
    FUZZ_REQUIRE(Row.Unwritten.size() == Row.Values.size());
    FUZZ_REQUIRE(!Row.Values.empty());
    FUZZ_REQUIRE(Row.Line >= 1 && Row.Line <= LineEnds);
    FUZZ_REQUIRE(Result.Rows.empty() || Row.Line > Result.Rows.back().Line);
    for (std::size_t I = 0; I < Row.Values.size(); ++I)
      FUZZ_REQUIRE(!Row.Unwritten[I] || std::isnan(Row.Values[I]));
    Result.Rows.push_back({Row.Scan, Row.UtcMs, Row.Line,
                           std::vector<double>(Row.Values.begin(), Row.Values.end()),
                           std::vector<unsigned char>(Row.Unwritten.begin(), Row.Unwritten.end())});
    return true;
  });
  for (std::size_t At = 0; At < Bytes.size(); At += Piece)
    if (!Parser.Feed(Bytes.substr(At, Piece))) break;
  Parser.Finish();
  FUZZ_REQUIRE(Parser.Ended());
  FUZZ_REQUIRE(Parser.Rows() == Result.Rows.size());
  FUZZ_REQUIRE(Result.Rows.size() <= LineEnds);
  Result.Columns = Parser.Columns();
  Result.Fault = Parser.Fault();
  if (Result.Fault) {
    FUZZ_REQUIRE(OneLine(Result.Fault->What));
    FUZZ_REQUIRE(Result.Fault->Line >= 1 && Result.Fault->Line <= LineEnds + 1);
  }
  return Result;
}

bool SameRows(const TParse& A, const TParse& B) {
  if (A.Rows.size() != B.Rows.size() || A.Columns != B.Columns) return false;
  if (A.Fault.has_value() != B.Fault.has_value()) return false;
  if (A.Fault && (A.Fault->Line != B.Fault->Line || A.Fault->What != B.Fault->What)) return false;
  for (std::size_t I = 0; I < A.Rows.size(); ++I) {
    const TRowSeen& X = A.Rows[I];
    const TRowSeen& Y = B.Rows[I];
    if (X.Scan != Y.Scan || X.UtcMs != Y.UtcMs || X.Line != Y.Line || X.Unwritten != Y.Unwritten)
      return false;
    // Bit for bit, NaN included.
    if (std::memcmp(X.Values.data(), Y.Values.data(), X.Values.size() * sizeof(double)) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const auto Choice = Input.Take<std::uint8_t>();
  const auto SidecarLength = Input.Take<std::uint16_t>();
  std::string_view Rest(reinterpret_cast<const char*>(Data) + (Size - Input.Remaining()),
                        Input.Remaining());
  std::optional<std::string> Sidecar;
  if (Choice & 2) {
    const std::size_t Length = std::min<std::size_t>(SidecarLength, Rest.size());
    Sidecar = std::string(Rest.substr(0, Length));
    Rest.remove_prefix(Length);
  }
  const TRowFormat Format = Choice & 1 ? rfJsonLines : rfCsv;
  const std::size_t Piece = 1 + (Choice >> 3);
  uint64_t LineEnds = 0;
  for (const char C : Rest) LineEnds += C == '\n';

  const TParse Whole = Parse(Format, Rest, Rest.size() + 1, LineEnds);
  FUZZ_REQUIRE(SameRows(Whole, Parse(Format, Rest, Piece, LineEnds)));

  const std::string Name = Format == rfCsv ? "f.csv" : "f.jsonl";
  TReadOptions Options;
  if (Choice & 4) Options.MaxReadings = 1 + Choice % 7;
  uint64_t Done = 0;
  Options.Progress = [&](const TReadProgress& Progress) {
    FUZZ_REQUIRE(Progress.BytesDone >= Done && Progress.BytesDone <= Progress.BytesTotal);
    Done = Progress.BytesDone;
    return true;
  };
  const TRecordingContents Read = ReadRecordingBytes(Rest, Name, Sidecar, Options);
  FUZZ_REQUIRE(!Read.Cancelled);
  FUZZ_REQUIRE(Named(Read.Error, Name));
  FUZZ_REQUIRE(Named(Read.Note, Name));
  FUZZ_REQUIRE(Read.Error.empty() == (Read.History != nullptr));
  if (Read.History) {
    const TScanHistory& History = *Read.History;
    FUZZ_REQUIRE(History.Channels() == static_cast<int>(Read.Columns.size()));
    FUZZ_REQUIRE(History.Size() >= 1 && History.Size() == History.Capacity());
    FUZZ_REQUIRE(History.Size() <= LineEnds);
    FUZZ_REQUIRE(History.Size() == 1 ||
                 History.Size() * Read.Columns.size() <= Options.MaxReadings);
    FUZZ_REQUIRE(Read.SidecarUsed ==
                 (Sidecar && Read.Note.find(".meta.json:") == std::string::npos));
    for (const TPlaybackColumn& Column : Read.Columns) {
      FUZZ_REQUIRE(Column.Channel >= -1 && Column.Channel < 128);
      FUZZ_REQUIRE(Column.Setup.Scale == 1 && Column.Setup.Offset == 0);
    }
    // The same format, no cap: the same scans as the parser alone.
    if (Read.Format == Format && !(Choice & 4)) {
      FUZZ_REQUIRE(History.Size() == Whole.Rows.size());
      FUZZ_REQUIRE(static_cast<int>(Whole.Columns.size()) == History.Channels());
      for (std::size_t Scan = 0; Scan < Whole.Rows.size(); ++Scan)
        FUZZ_REQUIRE(History.UtcMs(Scan) == Whole.Rows[Scan].UtcMs);
    }
  }

  const TRecordingFigures Figures = RecordingStatisticsBytes(Rest, Name, Sidecar);
  FUZZ_REQUIRE(Named(Figures.Error, Name));
  FUZZ_REQUIRE(Figures.Error.empty() == !Figures.Rows.empty());
  FUZZ_REQUIRE(Figures.Rows.size() == Figures.Columns.size());
  for (const TSummaryRow& Row : Figures.Rows)
    FUZZ_REQUIRE(Row.Figures.Count + Row.Figures.Unwritten + Row.Figures.NonFinite ==
                 Figures.Scans);
  if (Read.History && !(Choice & 4)) FUZZ_REQUIRE(Figures.Scans == Read.History->Size());
  return 0;
}
