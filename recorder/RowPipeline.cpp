#include "RowPipeline.h"

#include <algorithm>
#include <utility>

#include "QuietThread.h"

namespace {

// How long a scanning thread waits at a time for a chunk to come free.
constexpr auto RoomSlice = std::chrono::milliseconds(100);

}  // namespace

TRowPipeline::TRowPipeline(const TRowFormatter& Formatter, TRecordingWriter& Writer)
    : FFormatter(Formatter), FWriter(Writer) {}

TRowPipeline::~TRowPipeline() { Finish(); }

unsigned TRowPipeline::ThreadsForThisMachine() {
  // The scanning and the writing threads keep a core each; two more format every row the
  // board can give, one alone most of them.
  const unsigned Cores = std::thread::hardware_concurrency();
  return Cores >= 4 ? 2u : 1u;
}

void TRowPipeline::Start(unsigned Threads, std::size_t ChunkScans, std::size_t ScansInFlight) {
  Finish();
  FChunkScans = std::max<std::size_t>(ChunkScans, 1);
  FChunkLimit = std::max<std::size_t>(ScansInFlight / FChunkScans, 2);
  FQueue.clear();
  FFilling.reset();
  FChunks = 0;
  FHanding = false;
  FFinishing = false;
  FRefused = false;
  FRowsHanded = 0;
  FBytesHanded = 0;
  for (unsigned Thread = 0; Thread < std::max(Threads, 1u); ++Thread)
    FThreads.push_back(StartWithoutStopSignals([this] { Run(); }));
}

std::unique_ptr<TRowPipeline::TChunk> TRowPipeline::FreeChunk() {
  std::unique_ptr<TChunk> Chunk;
  if (FFree.empty()) {
    Chunk = std::make_unique<TChunk>();
    Chunk->Scans.reserve(FChunkScans);
  } else {
    Chunk = std::move(FFree.back());
    FFree.pop_back();
  }
  Chunk->State = csQueued;
  return Chunk;
}

bool TRowPipeline::Add(uint64_t RowIndex, const TScanFrame& Frame) {
  std::unique_lock Lock(FMutex);
  if (FRefused || FThreads.empty()) return false;
  if (!FFilling) {
    if (FChunks >= FChunkLimit) {
      const std::function<bool()>& KeepWaiting = FWriter.WaitForRoom();
      if (!KeepWaiting) {
        // The rows are not keeping up with the scans: stop taking them rather than fill the
        // memory, as the writer does.
        FRefused = true;
        Lock.unlock();
        FWriter.FailBehind();
        return false;
      }
      while (!FRefused && FChunks >= FChunkLimit && KeepWaiting()) FRoom.wait_for(Lock, RoomSlice);
      if (FRefused) return false;
    }
    FFilling = FreeChunk();
    FFillingSince = std::chrono::steady_clock::now();
    ++FChunks;
  }
  TScanCopy& Copy = FFilling->Scans.emplace_back();
  Copy.Row = RowIndex;
  Copy.Utc = Frame.CompletedUtc;
  Copy.Readings = Frame.Readings;
  Copy.Written = Frame.Written;
  if (FFilling->Scans.size() < FChunkScans) return true;
  SealFilling();
  Lock.unlock();
  FWork.notify_one();
  return true;
}

void TRowPipeline::SealFilling() {
  FFilling->State = csQueued;
  FQueue.push_back(std::move(FFilling));
}

void TRowPipeline::Run() {
  std::unique_lock Lock(FMutex);
  for (;;) {
    const auto Next = std::find_if(FQueue.begin(), FQueue.end(),
                                   [](const auto& Chunk) { return Chunk->State == csQueued; });
    if (Next == FQueue.end()) {
      // A part-filled chunk goes once it has waited its period, or at the end.
      if (FFilling &&
          (FFinishing || std::chrono::steady_clock::now() - FFillingSince >= ChunkPeriod)) {
        SealFilling();
        continue;
      }
      if (FFinishing) return;  // what others format, they hand on
      FWork.wait_for(Lock, ChunkPeriod);
      continue;
    }
    TChunk& Chunk = **Next;
    Chunk.State = csFormatting;
    const bool Refused = FRefused;
    Lock.unlock();
    Chunk.Rows.clear();
    if (!Refused)
      for (const TScanCopy& Scan : Chunk.Scans)
        FFormatter.AppendRow(Chunk.Rows, Scan.Row, Scan.Utc, Scan.Readings, Scan.Written);
    Lock.lock();
    Chunk.State = csFormatted;
    HandFormatted(Lock);
  }
}

void TRowPipeline::HandFormatted(std::unique_lock<std::mutex>& Lock) {
  if (FHanding) return;  // the thread handing on takes this chunk too, in its turn
  FHanding = true;
  while (!FQueue.empty() && FQueue.front()->State == csFormatted) {
    std::unique_ptr<TChunk> Chunk = std::move(FQueue.front());
    FQueue.pop_front();
    const bool Refused = FRefused;
    Lock.unlock();
    // Outside the lock: the writer may wait for room, and the scans go on meanwhile.
    const bool Taken = !Refused && FWriter.Add(Chunk->Rows, Chunk->Scans.size());
    Lock.lock();
    if (Taken) {
      FRowsHanded += Chunk->Scans.size();
      FBytesHanded += Chunk->Rows.size();
    } else {
      FRefused = true;
    }
    Chunk->Scans.clear();
    FFree.push_back(std::move(Chunk));
    --FChunks;
    FRoom.notify_all();
  }
  FHanding = false;
}

void TRowPipeline::Finish() {
  if (FThreads.empty()) return;
  {
    std::lock_guard Lock(FMutex);
    FFinishing = true;
  }
  FWork.notify_all();
  for (std::thread& Thread : FThreads) Thread.join();
  FThreads.clear();
}

bool TRowPipeline::Refused() const {
  std::lock_guard Lock(FMutex);
  return FRefused;
}

uint64_t TRowPipeline::RowsHanded() const {
  std::lock_guard Lock(FMutex);
  return FRowsHanded;
}

uint64_t TRowPipeline::BytesHanded() const {
  std::lock_guard Lock(FMutex);
  return FBytesHanded;
}
