#pragma once
// Each column's figures over every scan of a recording, read in one streaming pass with no
// history, so a file of any length takes bounded memory: what `quillonscan-cli stats` prints,
// in the form of the recorder's --summary file (statistics/Summary.h). A long file is parsed by
// two threads (RowPass.h), its rows still taken into the figures one by one in order, so they
// are to the last bit what one thread gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordingReader.h"
#include "Summary.h"

struct TRecordingFigures {
  std::vector<TPlaybackColumn> Columns;
  // One per column, in the file's order: its name in the file, its channel (-1 when unknown),
  // its unit, and the figures of its values as the file holds them.
  std::vector<TSummaryRow> Rows;
  uint64_t Scans = 0;
  TRowFormat Format = rfCsv;
  bool SidecarUsed = false;
  std::string Note;  // as TRecordingContents has them
  std::string Error;
  bool Cancelled = false;
};

// Options.MaxReadings does not apply: nothing is kept. The progress has one pass, psReading.
TRecordingFigures RecordingStatistics(const std::string& Path, const TReadOptions& Options = {});
TRecordingFigures RecordingStatisticsBytes(std::string_view Bytes, const std::string& Name,
                                           const std::optional<std::string>& Sidecar,
                                           const TReadOptions& Options = {});
