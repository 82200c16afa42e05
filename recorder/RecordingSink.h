#pragma once
// A recording as a sink of the scan session: each successful scan becomes one row, handed to
// the recording's writer thread, so the disk never holds up a scan. Rows are numbered by the
// scans since the recording began; a failed scan writes no row but keeps its number.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OutputFile.h"
#include "RecordTarget.h"
#include "RecordingWriter.h"
#include "RowFormat.h"
#include "RowPipeline.h"

class TRecordingSink final : public TRecordTarget {
 public:
  explicit TRecordingSink(TRowFormatter Formatter);

  // Creates or replaces the file, its header first. False when it cannot; ErrorText says why.
  bool Start(const std::string& Path, std::function<void()> OnFailed);
  // Writes to an output opened already.
  void Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed);
  // From the next Start on, the rows are made on Threads threads of their own (RowPipeline.h)
  // rather than on the scanning thread; 0, as at first, makes them there. The bytes queued
  // then count the rows as they reach the writer.
  void FormatAside(unsigned Threads) { FAsideThreads = Threads; }

  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;
  // Completes and syncs the file.
  void End() override;

  const TRowFormatter& Formatter() const { return FFormatter; }
  TRecordingWriter& Writer() { return FWriter; }
  const TRecordingWriter& Writer() const { return FWriter; }
  // Rows handed to the writer.
  uint64_t RowsQueued() const override { return FRowsQueued; }
  uint64_t RowsWritten() const override { return FWriter.RowsWritten(); }
  std::string ErrorText() const override { return FWriter.ErrorText(); }
  // Bytes of those rows.
  uint64_t BytesQueued() const { return FAside ? FPipeline.BytesHanded() : FBytesQueued; }
  // True once the writer refused a row or failed; End still completes what it took.
  bool Failed() const override { return FRefused || FWriter.Failed(); }
  // After End: every row reached the file and the file was synced.
  bool Completed() const override { return FCompleted; }

 private:
  void StartAside();

  TRowFormatter FFormatter;
  TRecordingWriter FWriter;
  TRowPipeline FPipeline{FFormatter, FWriter};
  unsigned FAsideThreads = 0;
  std::string FRow;  // kept between scans so a row allocates nothing
  uint64_t FFirstIndex = 0;
  uint64_t FRowsQueued = 0;
  uint64_t FBytesQueued = 0;
  bool FRefused = false;
  bool FCompleted = false;
  bool FAside = false;  // the rows of this Start are made by FPipeline
};
