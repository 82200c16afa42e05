#pragma once
// Rows made off the scanning thread: each scan is copied as it comes, in chunks of scans, and
// threads of the pipeline's own turn the chunks into rows and hand them, in scan order, to a
// recording's writer. The scanning thread then spends a copy of its readings on a row, not the
// row's text; a scan is never held up by the formatting, and the rows are the same bytes.
//
// A chunk is handed on when it is full, and a part-filled one at least every ChunkPeriod, so a
// slow run's rows reach the writer as promptly as before. Chunks in flight are bounded: past
// the bound the scanning thread waits while the writer's wait for room says so, or, with none
// set, the rows are refused, as the writer refuses rows the disk does not take.
//
// Start, Add and Finish are for one thread (the scanning one).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingWriter.h"
#include "RowFormat.h"
#include "ScanSink.h"

class TRowPipeline {
 public:
  // Formatter and Writer must outlive the pipeline; the writer is started already.
  TRowPipeline(const TRowFormatter& Formatter, TRecordingWriter& Writer);
  // Finishes what was added.
  ~TRowPipeline();
  TRowPipeline(const TRowPipeline&) = delete;
  TRowPipeline& operator=(const TRowPipeline&) = delete;

  // Starts Threads (at least one) formatting threads; ChunkScans scans make a chunk, and at most
  // about ScansInFlight are copied and not yet handed on.
  void Start(unsigned Threads, std::size_t ChunkScans = DefaultChunkScans,
             std::size_t ScansInFlight = ScansInFlightLimit);
  // Copies the scan to be row RowIndex. False once rows are refused: the writer refused or
  // failed, or the chunks in flight reached their bound with no wait for room.
  bool Add(uint64_t RowIndex, const TScanFrame& Frame);
  // Formats everything added and hands it to the writer; returns once the writer has it all.
  void Finish();

  bool Active() const { return !FThreads.empty(); }
  bool Refused() const;
  // Rows and bytes handed to the writer so far.
  uint64_t RowsHanded() const;
  uint64_t BytesHanded() const;

  static constexpr std::size_t DefaultChunkScans = 256;
  // Scans in flight beyond which the rows are taken as not keeping up: 17 MB of copies.
  static constexpr std::size_t ScansInFlightLimit = 16u * 1024u;
  static constexpr auto ChunkPeriod = std::chrono::milliseconds(20);

  // Formatting threads worth starting on this machine beside the scanning and writing ones.
  static unsigned ThreadsForThisMachine();

 private:
  struct TScanCopy {
    uint64_t Row = 0;
    std::chrono::system_clock::time_point Utc{};
    std::array<double, ChannelCount> Readings{};
    TWrittenChannels Written;
  };
  enum TChunkState { csQueued, csFormatting, csFormatted };
  struct TChunk {
    std::vector<TScanCopy> Scans;
    std::string Rows;
    TChunkState State = csQueued;
  };

  void Run();
  // With the lock held: the chunk being filled joins the queue.
  void SealFilling();
  // With the lock held: hands the formatted chunks at the front of the queue to the writer,
  // unlocking around each hand-over; one thread at a time.
  void HandFormatted(std::unique_lock<std::mutex>& Lock);
  std::unique_ptr<TChunk> FreeChunk();

  const TRowFormatter& FFormatter;
  TRecordingWriter& FWriter;
  std::vector<std::thread> FThreads;
  std::size_t FChunkScans = DefaultChunkScans;
  std::size_t FChunkLimit = 1;

  mutable std::mutex FMutex;
  std::condition_variable FWork;  // a chunk is queued, or the pipeline is finishing
  std::condition_variable FRoom;  // a chunk was handed on, or rows were refused
  std::unique_ptr<TChunk> FFilling;
  std::chrono::steady_clock::time_point FFillingSince{};
  std::deque<std::unique_ptr<TChunk>> FQueue;  // in scan order
  std::vector<std::unique_ptr<TChunk>> FFree;
  std::size_t FChunks = 0;  // chunks in flight: filling, queued, formatting or being handed
  bool FHanding = false;
  bool FFinishing = false;
  bool FRefused = false;
  uint64_t FRowsHanded = 0;
  uint64_t FBytesHanded = 0;
};
