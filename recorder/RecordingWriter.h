// Writes a recording's rows on a thread of its own, so a scan never waits for the disk. The
// scanning thread hands over whole rows; the writer takes them in batches about ten times a
// second, hands each batch to the system at once and syncs the file at least once a second, so
// a killed program loses at most the rows of its last moments and never leaves half a row.
// After a write error the writer stops taking rows and says so once, from its own thread.
//
// Start, Add, Stop and the readers are for one thread (the scanning one); OnFailed runs on the
// writer's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "OutputFile.h"

class TRecordingWriter {
 public:
  TRecordingWriter() = default;
  ~TRecordingWriter();
  TRecordingWriter(const TRecordingWriter&) = delete;
  TRecordingWriter& operator=(const TRecordingWriter&) = delete;

  // Creates or replaces the file, Header first, and starts the thread. False when the file
  // cannot be opened; ErrorText says why.
  bool Start(const std::string& Path, std::string_view Header, std::function<void()> OnFailed);
  // Takes over an output opened already (a file in any mode, or standard output), with what it
  // holds unwritten (its header) going out first.
  void Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed);
  // Queues whole rows. False once the writer has failed. When rows pile up faster than the disk
  // takes them, the writer fails with that reason; or, with a wait for room set, Add waits while
  // KeepWaiting says so, and then queues the rows all the same.
  bool Add(std::string_view Rows, uint64_t RowCount);
  void SetWaitForRoom(std::function<bool()> KeepWaiting) { FKeepWaiting = std::move(KeepWaiting); }
  const std::function<bool()>& WaitForRoom() const { return FKeepWaiting; }
  // Fails as a queue past its limit does, for rows held up before they reach Add.
  void FailBehind();
  // Writes what is queued, syncs and closes. True when every row reached the file.
  bool Stop();

  bool Active() const { return FThread.joinable(); }
  bool Failed() const;
  std::string ErrorText() const;
  // Standard output's reader went away: the end of the run, not an error to report.
  bool ReaderGone() const;
  const std::string& Name() const { return FName; }
  // Rows the system has taken.
  uint64_t RowsWritten() const { return FRowsWritten.load(std::memory_order_relaxed); }

  // Queued bytes beyond which the disk is taken as not keeping up.
  static constexpr std::size_t QueueLimit = 64u << 20;

 private:
  void Run();
  void Fail(std::string Reason);

  std::unique_ptr<TOutputFile> FOutput;  // from Start until Stop
  std::string FName;
  std::function<void()> FOnFailed;
  std::thread FThread;

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FRoom;  // the queue was taken
  std::function<bool()> FKeepWaiting;
  std::string FPending;  // whole rows not yet taken by the thread
  uint64_t FPendingRows = 0;
  bool FStopping = false;
  // Written under the lock; read without it by Failed, which a run asks after every scan.
  std::atomic<bool> FFailed{false};
  bool FReaderGone = false;
  std::string FError;

  std::atomic<uint64_t> FRowsWritten{0};
  std::size_t FHeaderBytes = 0;  // written with the first batch, not a row
};
