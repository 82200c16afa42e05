#pragma once
// One pass over a recording's rows, for the reader and the figures alike: the file in pieces of
// at most 64 KiB, each cut at a line end, every row handed to the caller's handler on the
// caller's thread in the file's order, with the progress between pieces. A long file's pieces
// are parsed by the caller's thread and up to three of the pass's own, as the cores allow, each
// taking the next; the rows still reach the handler one by one in order, so what is made of
// them is what one thread makes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RecordingParser.h"
#include "RecordingReader.h"
#include "RecordingSource.h"

// Files at least this long are parsed by more than one thread where the processor has the cores.
constexpr uint64_t ThreadedBytes = 1 << 20;

struct TRowPassResult {
  bool HeaderRead = false;
  std::vector<std::string> Columns;
  // The first line at fault, its line counted in the whole file.
  std::optional<TParseFault> Fault;
  bool Cancelled = false;
  std::string Error;        // a failed read
  uint64_t FirstBytes = 0;  // of the first piece
  uint64_t FirstLines = 0;  // its lines that are not empty
};

class TRowPass {
 public:
  // Returning false stops the pass; that is not a fault. Columns() is known from the first row.
  using TRowHandler = std::function<bool(const TRecordingRow& Row)>;

  TRowPass(TOpenedRecording& Opened, const TReadOptions& Options, TRowHandler OnRow);

  TRowPassResult Run();
  // While a row is handled.
  const std::vector<std::string>& Columns() const;
  // The bytes of the pieces begun so far; the first piece's size and lines, once it is read.
  uint64_t BytesBegun() const { return FBytesBegun; }
  const TRowPassResult& SoFar() const { return FResult; }

 private:
  struct TBatch;
  class TPieces;
  enum TPiece { ppLines, ppLast, ppOpen, ppNone, ppFailed };

  TPiece NextPiece(std::string& Piece);
  bool Report(uint64_t Lines);
  bool Deliver(const TBatch& Batch);
  bool InPieces(const TRecordingParser& Header, std::size_t Helpers);
  bool Rest(const TRecordingParser& Header, std::string& Piece, TPiece Kind);
  void Parse(TRecordingParser& Parser, TBatch*& Into, TBatch& Batch, const std::string& Piece,
             bool Last);

  TOpenedRecording& FOpened;
  const TReadOptions& FOptions;
  TRowHandler FOnRow;
  TRowPassResult FResult;
  TReadProgress FProgress;
  const std::vector<std::string>* FColumns = nullptr;
  std::string FCarry;      // the bytes after the last line end of the piece before
  std::string_view FLeft;  // what the source's last chunk still holds
  bool FSourceEnded = false;
  bool FLastGiven = false;
  uint64_t FBytesBegun = 0;
  uint64_t FLinesBefore = 0;  // lines ended before the piece being delivered
};
