#pragma once
// Where rows go: a file or standard output. Rows are buffered and reach the system in whole
// rows only; if the system takes part of one (a full disk, a file size limit), the file is cut
// back to the last whole row, so it never holds half a row. A file is synced on request and
// whenever a second has passed since the last sync, checked at each write and each Tick.
//
// Not thread-safe: one writer owns it.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "SystemFile.h"

enum TOutputMode {
  omCreateNew,  // refuse a file that exists; a device or a pipe is written to
  omReplace,    // truncate a file that exists
  omAppend,     // add to a file that exists, after checking its header and last line
};

// Why an open was refused.
enum TOutputRefusal {
  orNone,
  orExists,          // omCreateNew and the file exists
  orHeaderDiffers,   // omAppend to a file that does not begin with FileStart
  orIncompleteLine,  // omAppend to a file whose last line lacks its LF
  orSystem,          // the system refused, e.g. no such folder or no permission
};

class TOutputFile {
 public:
  using TClock = std::chrono::steady_clock;

  TOutputFile();
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Header (for a CSV file, with its LF) is written first when the file starts empty; a file
  // appended to must already begin with FileStart. Now starts the sync clock.
  TOutputRefusal Open(const std::string& Path, TOutputMode Mode, std::string_view Header,
                      std::string_view FileStart, TClock::time_point Now);
  // Standard output; it is never closed.
  void OpenStandardOutput(std::string_view Header, TClock::time_point Now);
  // What Open would refuse for a reason other than the system's, checked without creating or
  // changing anything, so a caller can refuse before touching anything else.
  static TOutputRefusal Check(const std::string& Path, TOutputMode Mode, std::string_view FileStart,
                              std::string& Error);

  // Rows must be whole rows. False once writing has failed; ErrorText says why.
  bool Write(std::string_view Rows, TClock::time_point Now);
  // Hands buffered rows to the system and syncs when a second has passed since the last sync.
  bool Tick(TClock::time_point Now);
  // Hands buffered rows to the system.
  bool Flush();
  // Flushes and syncs.
  bool Sync(TClock::time_point Now);

  // "the file name: what failed: the system's reason".
  const std::string& ErrorText() const;
  // Standard output's reader has gone (a broken pipe): not an error for the caller to report.
  bool ReaderGone() const;
  // The file name, or "standard output".
  const std::string& Name() const;
  // Bytes of whole rows the system has taken from this writer.
  std::size_t Written() const;
  // Bytes held for the system: after Open, the header still to go out.
  std::size_t Pending() const { return FBuffer.size(); }

 private:
  bool Fail(const char* What, int Error);
  // Bytes, whole rows, to the system; after a partial write only the whole rows stay.
  bool Hand(std::string_view Bytes);

  TSystemFile FFile;  // only a regular file is synced and cut back
  bool FStandardOutput;
  std::string FName;
  std::string FBuffer;
  std::size_t FWritten;
  std::size_t FFileSize;  // the file's size as this writer left it
  TClock::time_point FLastSync;
  bool FFailed;
  bool FReaderGone;
  std::string FError;
};
