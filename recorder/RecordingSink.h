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

class TRecordingSink final : public TRecordTarget {
 public:
  explicit TRecordingSink(TRowFormatter Formatter);

  // Creates or replaces the file, its header first. False when it cannot; ErrorText says why.
  bool Start(const std::string& Path, std::function<void()> OnFailed);
  // Writes to an output opened already.
  void Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed);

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
  uint64_t BytesQueued() const { return FBytesQueued; }
  // True once the writer refused a row or failed; End still completes what it took.
  bool Failed() const override { return FRefused || FWriter.Failed(); }
  // After End: every row reached the file and the file was synced.
  bool Completed() const override { return FCompleted; }

 private:
  TRowFormatter FFormatter;
  TRecordingWriter FWriter;
  std::string FRow;  // kept between scans so a row allocates nothing
  uint64_t FFirstIndex = 0;
  uint64_t FRowsQueued = 0;
  uint64_t FBytesQueued = 0;
  bool FRefused = false;
  bool FCompleted = false;
};
