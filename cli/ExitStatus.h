#pragma once
// The exit statuses of quillonscan-cli, one for each kind of outcome a script may test.

#include "BringUp.h"

enum TExitStatus {
  esOk = 0,
  esUnexpected = 1,     // an error the program does not foresee
  esBadArgument = 2,    // the board is not touched
  esLibrary = 3,        // the device library is missing or lacks an operation
  esResolve = 4,        // no board resolved
  esQuery = 5,          // QueryDeviceInfo failed
  esProduct = 6,        // a board outside the family
  esFastScan = 7,       // ADC_InitFastITScanV failed
  esScansFailed = 8,    // three failed scans in a row
  esOutputRefused = 9,  // the output file exists, has another header, or cannot be opened; or
                        // --publish, subscribe: the broker's client library cannot be loaded
  esWriteFailed = 10,   // writing or syncing the output failed during the run
  esLoginRefused = 11,  // --publish: the broker refused the user or the password
  esTlsRefused = 12,    // --publish: the broker's certificate did not verify (an unknown CA)
  esInterrupted = 130,  // SIGINT; Ctrl+C or Ctrl+Break on Windows
  esTerminated = 143,   // SIGTERM; the console closing, a logoff or a shutdown on Windows
};

inline TExitStatus ExitStatusOf(TBringUpFailure Failure) {
  switch (Failure) {
    case bfNone:
      return esOk;
    case bfLibrary:
      return esLibrary;
    case bfResolve:
      return esResolve;
    case bfQuery:
      return esQuery;
    case bfProduct:
      return esProduct;
    case bfFastScan:
      return esFastScan;
  }
  return esUnexpected;
}
