#include "RowPass.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t PieceBytes = ChunkBytes;

// Lines ended in Piece that hold more than a carriage return, the first taken to begin it.
uint64_t NonEmptyLines(std::string_view Piece) {
  uint64_t Lines = 0;
  std::size_t LineStart = 0;
  for (std::size_t At = 0; At < Piece.size();) {
    const void* const Found = std::memchr(Piece.data() + At, '\n', Piece.size() - At);
    if (!Found) break;
    const auto End = static_cast<std::size_t>(static_cast<const char*>(Found) - Piece.data());
    const std::size_t Length = End - LineStart;
    if (Length > 1 || (Length == 1 && Piece[End - 1] != '\r')) ++Lines;
    At = End + 1;
    LineStart = At;
  }
  return Lines;
}

}  // namespace

// The rows of one piece as its parser gave them, kept until they are handed on in order.
struct TRowPass::TBatch {
  std::size_t Columns = 0;
  std::vector<uint64_t> Scans, Lines;
  std::vector<int64_t> UtcMs;
  std::vector<double> Values;
  std::vector<unsigned char> Unwritten;
  std::optional<TParseFault> Fault;  // its line counted in the piece
  uint64_t LinesEnded = 0;
  uint64_t Bytes = 0;

  void Clear() {
    Scans.clear();
    Lines.clear();
    UtcMs.clear();
    Values.clear();
    Unwritten.clear();
    Fault.reset();
  }
  void Add(const TRecordingRow& Row) {
    Scans.push_back(Row.Scan);
    Lines.push_back(Row.Line);
    UtcMs.push_back(Row.UtcMs);
    const std::size_t At = Values.size();
    Values.resize(At + Columns);
    Unwritten.resize(At + Columns);
    std::copy_n(Row.Values.data(), Columns, Values.data() + At);
    std::copy_n(Row.Unwritten.data(), Columns, Unwritten.data() + At);
  }
};

// The pieces read ahead, at most two for each parsing thread, in the file's order: each parsed
// by whichever thread claims it first, and handed on by the caller's thread once parsed, in order.
class TRowPass::TPieces {
 public:
  struct TSlot {
    std::string Piece;
    bool Last = false;
    TBatch Batch;
  };

  // The caller's parser and one for each helper, all from Header.
  TPieces(TRowPass& Pass, const TRecordingParser& Header, std::size_t Helpers)
      : FPass(Pass),
        FMine(Header, [this](const TRecordingRow& Row) { return Add(FMineInto, Row); }),
        FSlots(2 * (Helpers + 1)),
        FDone(FSlots.size(), 0) {
    for (TSlot& Slot : FSlots) Slot.Batch.Columns = Header.Columns().size();
    for (std::size_t I = 0; I < Helpers; ++I) FHelpers.push_back(std::make_unique<THelper>(Header));
    for (auto& Helper : FHelpers)
      Helper->Thread = std::thread([this, Worker = Helper.get()] { Help(*Worker); });
  }
  TPieces(const TPieces&) = delete;
  TPieces& operator=(const TPieces&) = delete;
  ~TPieces() {
    {
      const std::lock_guard Lock(FMutex);
      FQuit = true;
    }
    FChanged.notify_all();
    for (auto& Helper : FHelpers) Helper->Thread.join();
  }

  bool Full() const { return FTail - FHead == FSlots.size(); }
  bool Empty() const { return FTail == FHead; }
  // The slot to fill next, then Push() to let it be parsed.
  TSlot& Back() { return FSlots[FTail % FSlots.size()]; }
  void Push() {
    {
      const std::lock_guard Lock(FMutex);
      ++FTail;
    }
    FChanged.notify_one();
  }
  // The first slot, once parsed: by the caller's thread when no helper has begun it.
  TSlot& Front() {
    std::unique_lock Lock(FMutex);
    while (FDone[FHead % FSlots.size()] == 0) {
      if (FClaimed < FTail) {
        const std::size_t Index = FClaimed++;
        Lock.unlock();
        TSlot& Slot = FSlots[Index % FSlots.size()];
        FPass.Parse(FMine, FMineInto, Slot.Batch, Slot.Piece, Slot.Last);
        Lock.lock();
        FDone[Index % FSlots.size()] = 1;
      } else {
        FChanged.wait(Lock);
      }
    }
    return FSlots[FHead % FSlots.size()];
  }
  void Pop() {
    const std::lock_guard Lock(FMutex);
    FDone[FHead % FSlots.size()] = 0;
    ++FHead;
  }

 private:
  struct THelper {
    explicit THelper(const TRecordingParser& Header)
        : Parser(Header, [this](const TRecordingRow& Row) { return Add(Into, Row); }) {}
    TBatch* Into = nullptr;
    TRecordingParser Parser;
    std::thread Thread;
  };

  static bool Add(TBatch* Into, const TRecordingRow& Row) {
    Into->Add(Row);
    return true;
  }

  void Help(THelper& Helper) {
    std::unique_lock Lock(FMutex);
    while (true) {
      FChanged.wait(Lock, [this] { return FQuit || FClaimed < FTail; });
      if (FQuit) return;
      const std::size_t Index = FClaimed++;
      Lock.unlock();
      TSlot& Slot = FSlots[Index % FSlots.size()];
      FPass.Parse(Helper.Parser, Helper.Into, Slot.Batch, Slot.Piece, Slot.Last);
      Lock.lock();
      FDone[Index % FSlots.size()] = 1;
      // The caller waits for the first piece in order; a helper may wait for a new one.
      FChanged.notify_all();
    }
  }

  TRowPass& FPass;
  TBatch* FMineInto = nullptr;
  TRecordingParser FMine;
  std::vector<TSlot> FSlots;
  // Guarded by FMutex: the pieces [FHead, FTail) are read, [FHead, FClaimed) claimed by a thread.
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FHead = 0, FClaimed = 0, FTail = 0;
  std::vector<unsigned char> FDone;
  bool FQuit = false;
  std::vector<std::unique_ptr<THelper>> FHelpers;  // last: they start once the rest is made
};

TRowPass::TRowPass(TOpenedRecording& Opened, const TReadOptions& Options, TRowHandler OnRow)
    : FOpened(Opened), FOptions(Options), FOnRow(std::move(OnRow)) {}

const std::vector<std::string>& TRowPass::Columns() const { return *FColumns; }

// The next piece: up to PieceBytes from the source, cut after its last line end; the bytes
// after it begin the next. ppOpen for a full piece without a line end (a line that long is at
// fault or a header's quoted name), ppLast for the file's end, which may hold no line end.
TRowPass::TPiece TRowPass::NextPiece(std::string& Piece) {
  if (FLastGiven) return ppNone;
  Piece.swap(FCarry);
  FCarry.clear();
  while (Piece.size() < PieceBytes && !FSourceEnded) {
    if (FLeft.empty()) {
      std::string Error;
      if (!FOpened.Source->Next(FLeft, Error)) {
        FResult.Error = Error;
        return ppFailed;
      }
      if (FLeft.empty()) {
        FSourceEnded = true;
        break;
      }
    }
    const std::size_t Take = std::min(FLeft.size(), PieceBytes - Piece.size());
    Piece.append(FLeft.substr(0, Take));
    FLeft.remove_prefix(Take);
  }
  if (FBytesBegun == 0) {
    FResult.FirstBytes = Piece.size();
    FResult.FirstLines = NonEmptyLines(Piece);
  }
  FBytesBegun += Piece.size();
  if (FSourceEnded) {
    FLastGiven = true;
    return ppLast;
  }
  const std::size_t End = Piece.rfind('\n');
  if (End == std::string::npos) return ppOpen;
  FCarry.assign(Piece, End + 1);
  Piece.resize(End + 1);
  return ppLines;
}

bool TRowPass::Report(uint64_t Lines) {
  FProgress.Lines = Lines;
  if (FOptions.Progress && !FOptions.Progress(FProgress)) {
    FResult.Cancelled = true;
    return false;
  }
  return true;
}

void TRowPass::Parse(TRecordingParser& Parser, TBatch*& Into, TBatch& Batch,
                     const std::string& Piece, bool Last) {
  Batch.Clear();
  Into = &Batch;
  Parser.Restart();
  Parser.Feed(Piece);
  if (Last) Parser.Finish();
  Batch.Fault = Parser.Fault();
  Batch.LinesEnded = Parser.Lines();
  Batch.Bytes = Piece.size();
}

// A piece's rows to the handler, then its fault, then the progress. False once the pass ends.
bool TRowPass::Deliver(const TBatch& Batch) {
  const std::size_t Columns = Batch.Columns;
  for (std::size_t Row = 0; Row < Batch.Scans.size(); ++Row) {
    const TRecordingRow Given{Batch.Scans[Row], Batch.UtcMs[Row], FLinesBefore + Batch.Lines[Row],
                              std::span(Batch.Values).subspan(Row * Columns, Columns),
                              std::span(Batch.Unwritten).subspan(Row * Columns, Columns)};
    if (!FOnRow(Given)) return false;
  }
  if (Batch.Fault) {
    FResult.Fault = TParseFault{FLinesBefore + Batch.Fault->Line, Batch.Fault->What};
    return false;
  }
  FLinesBefore += Batch.LinesEnded;
  FProgress.BytesDone += Batch.Bytes;
  return Report(FLinesBefore);
}

// The pieces read ahead and parsed by the caller's thread and the helpers, their rows handed on
// in order by the caller's: the helpers parse while the rows before are handed on.
bool TRowPass::InPieces(const TRecordingParser& Header, std::size_t Helpers) {
  TPieces Pieces(*this, Header, Helpers);
  std::string Open;  // a piece with no line end: the rest is read by one parser
  bool More = true;
  while (true) {
    while (More && !Pieces.Full()) {
      TPieces::TSlot& Slot = Pieces.Back();
      const TPiece Kind = NextPiece(Slot.Piece);
      if (Kind == ppFailed) return false;
      if (Kind == ppOpen) Open.swap(Slot.Piece);
      if (Kind != ppLines && Kind != ppLast) {
        More = false;
        break;
      }
      Slot.Last = Kind == ppLast;
      More = !Slot.Last;
      Pieces.Push();
    }
    if (Pieces.Empty()) break;
    const bool Going = Deliver(Pieces.Front().Batch);
    Pieces.Pop();
    if (!Going) return !FResult.Cancelled;
  }
  if (!Open.empty()) return Rest(Header, Open, ppOpen);
  return true;
}

// From a piece with no line end on: one parser to the file's end, as the first part has.
bool TRowPass::Rest(const TRecordingParser& Header, std::string& Piece, TPiece Kind) {
  const uint64_t Before = FLinesBefore;
  TRecordingParser Parser(Header, [&](const TRecordingRow& Row) {
    TRecordingRow Given = Row;
    Given.Line += Before;
    return FOnRow(Given);
  });
  while (true) {
    Parser.Feed(Piece);
    if (Kind == ppLast) Parser.Finish();
    FProgress.BytesDone += Piece.size();
    if (!Report(Before + Parser.Lines())) return false;
    if (Parser.Ended() || Kind == ppLast) break;
    Kind = NextPiece(Piece);
    if (Kind == ppFailed) return false;
    if (Kind == ppNone) {
      Parser.Finish();
      break;
    }
  }
  if (const std::optional<TParseFault>& Fault = Parser.Fault())
    FResult.Fault = TParseFault{Before + Fault->Line, Fault->What};
  return true;
}

TRowPassResult TRowPass::Run() {
  TRecordingSource& Source = *FOpened.Source;
  FProgress.Stage = TReadProgress::psReading;
  FProgress.BytesTotal = Source.Size();
  std::string Error;
  if (!Source.Rewind(Error)) {
    FResult.Error = Error;
    return std::move(FResult);
  }
  TRecordingParser First(FOpened.Format, [this](const TRecordingRow& Row) { return FOnRow(Row); });
  FColumns = &First.Columns();
  const auto Finished = [&] {
    FResult.HeaderRead = First.HeaderRead();
    FResult.Columns = First.Columns();
    if (!FResult.Fault) FResult.Fault = First.Fault();
    if (FResult.Cancelled) FResult.Error.clear();
    return std::move(FResult);
  };
  if (!Report(0)) return Finished();
  // Helpers besides the caller's thread: one for each further core, up to three; the caller's
  // thread hands every row on, so more would wait for it.
  const unsigned Cores = std::thread::hardware_concurrency();
  const std::size_t Helpers = Source.Size() != UINT64_MAX && Source.Size() >= ThreadedBytes
                                  ? std::min<std::size_t>(Cores > 1 ? Cores - 1 : 0, 3)
                                  : 0;
  std::string Piece;
  while (true) {
    const TPiece Kind = NextPiece(Piece);
    if (Kind == ppFailed) return Finished();
    if (Kind == ppNone) {
      First.Finish();
      break;
    }
    First.Feed(Piece);
    if (Kind == ppLast) First.Finish();
    FProgress.BytesDone += Piece.size();
    if (!Report(First.Lines())) return Finished();
    if (First.Ended() || Kind == ppLast) break;
    // Past the header, at a line end: the rest can be cut into pieces parsed apart.
    if (Helpers > 0 && Kind == ppLines && First.HeaderRead()) {
      FLinesBefore = First.Lines();
      InPieces(First, Helpers);
      return Finished();
    }
  }
  return Finished();
}
