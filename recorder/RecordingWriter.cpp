#include "RecordingWriter.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "QuietThread.h"

namespace {

// How often the thread takes the queued rows; the file is synced when a second has passed.
constexpr auto BatchPeriod = std::chrono::milliseconds(100);
// Queued bytes the thread takes at once without waiting for the period to end.
constexpr std::size_t BatchBytes = 4u << 20;

}  // namespace

TRecordingWriter::~TRecordingWriter() { Stop(); }

bool TRecordingWriter::Start(const std::string& Path, std::string_view Header,
                             std::function<void()> OnFailed) {
  Stop();
  auto Output = std::make_unique<TOutputFile>();
  if (Output->Open(Path, omReplace, Header, Header, std::chrono::steady_clock::now()) != orNone) {
    std::lock_guard Lock(FMutex);
    FName = Path;
    FFailed = true;
    FReaderGone = false;
    FError = Output->ErrorText();
    return false;
  }
  Start(std::move(Output), std::move(OnFailed));
  return true;
}

void TRecordingWriter::Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed) {
  Stop();
  FOutput = std::move(Output);
  FName = FOutput->Name();
  FOnFailed = std::move(OnFailed);
  FPending.clear();
  FPendingRows = 0;
  FStopping = false;
  FFailed = false;
  FReaderGone = false;
  FError.clear();
  FRowsWritten = 0;
  FHeaderBytes = FOutput->Pending();
  FThread = StartWithoutStopSignals([this] { Run(); });
}

void TRecordingWriter::FailBehind() {
  {
    std::lock_guard Lock(FMutex);
    if (FFailed || FStopping) return;
    FFailed = true;
    FError = FName + ": the rows came faster than the disk took them";
  }
  FWake.notify_one();
}

bool TRecordingWriter::Add(std::string_view Rows, uint64_t RowCount) {
  std::unique_lock Lock(FMutex);
  if (FFailed || FStopping) return false;
  if (FKeepWaiting) {
    while (!FFailed && FPending.size() + Rows.size() > QueueLimit && FKeepWaiting())
      FRoom.wait_for(Lock, BatchPeriod);
    if (FFailed) return false;
  } else if (FPending.size() + Rows.size() > QueueLimit) {
    // The thread is stuck on the disk: stop taking rows rather than fill the memory.
    FFailed = true;
    FError = FName + ": the rows came faster than the disk took them";
    return false;
  }
  const bool Wake = FPending.size() < BatchBytes && FPending.size() + Rows.size() >= BatchBytes;
  FPending += Rows;
  FPendingRows += RowCount;
  Lock.unlock();
  // A batch this big goes now rather than at the period's end, so the queue never fills
  // while the thread sleeps.
  if (Wake) FWake.notify_one();
  return true;
}

void TRecordingWriter::Run() {
  std::string Batch;
  for (;;) {
    uint64_t Rows = 0;
    bool Stopping = false;
    {
      std::unique_lock Lock(FMutex);
      FWake.wait_for(Lock, BatchPeriod,
                     [this] { return FStopping || FFailed || FPending.size() >= BatchBytes; });
      if (FFailed) break;  // Add gave up on the disk and the window reports it
      Batch.swap(FPending);
      Rows = FPendingRows;
      FPendingRows = 0;
      Stopping = FStopping;
    }
    FRoom.notify_all();
    const std::size_t Before = FOutput->Written();
    const auto Now = std::chrono::steady_clock::now();
    bool Ok = Batch.empty() || (FOutput->Write(Batch, Now) && FOutput->Flush());
    Ok = Ok && (Stopping ? FOutput->Sync(Now) : FOutput->Tick(Now));
    if (Ok) {
      if (FOutput->Written() > Before) FHeaderBytes = 0;
      FRowsWritten.fetch_add(Rows, std::memory_order_relaxed);
    } else {
      // The rows of this batch that reached the file before the error, whole ones only.
      std::size_t Taken = FOutput->Written() - Before;
      const std::size_t Header = std::min(FHeaderBytes, Taken);
      FHeaderBytes -= Header;
      Taken -= Header;
      const auto Whole = std::count(
          Batch.begin(), Batch.begin() + static_cast<std::ptrdiff_t>(std::min(Taken, Batch.size())),
          '\n');
      FRowsWritten.fetch_add(static_cast<uint64_t>(Whole), std::memory_order_relaxed);
      Fail(FOutput->ErrorText());
      return;
    }
    Batch.clear();
    if (Stopping) return;
  }
  // The rows taken so far stay in the file.
  FOutput->Sync(std::chrono::steady_clock::now());
}

void TRecordingWriter::Fail(std::string Reason) {
  {
    std::lock_guard Lock(FMutex);
    FFailed = true;
    FReaderGone = FOutput->ReaderGone();
    FError = std::move(Reason);
  }
  FRoom.notify_all();
  if (FOnFailed) FOnFailed();
}

bool TRecordingWriter::Stop() {
  if (!FThread.joinable()) return !FFailed;
  {
    std::lock_guard Lock(FMutex);
    FStopping = true;
  }
  FWake.notify_one();
  FThread.join();
  FOutput.reset();  // closes the file
  std::lock_guard Lock(FMutex);
  return !FFailed;
}

bool TRecordingWriter::Failed() const { return FFailed.load(); }

bool TRecordingWriter::ReaderGone() const {
  std::lock_guard Lock(FMutex);
  return FReaderGone;
}

std::string TRecordingWriter::ErrorText() const {
  std::lock_guard Lock(FMutex);
  return FError;
}
