#pragma once
// What a run records into, whatever cuts it into files: one file, a file after each period or
// size, or a file around each trigger. The run stops when it fails and reports what it wrote.

#include <cstdint>
#include <string>

#include "ScanSink.h"

class TRecordTarget : public TScanSink {
 public:
  // True once a row could not be taken or a file could not be begun or written.
  virtual bool Failed() const = 0;
  // After End: every row taken reached its file and every file was completed and synced.
  virtual bool Completed() const = 0;
  // Why it failed; empty while all is well.
  virtual std::string ErrorText() const = 0;
  // Rows handed to the files' writers, and those the system has taken.
  virtual uint64_t RowsQueued() const = 0;
  virtual uint64_t RowsWritten() const = 0;
};
