#pragma once
// A recording read back as a source: its columns in their channels' places in a channel table
// of its own (a column that names no channel takes the first place free), its scans in the
// history the reader made, and every column's figures over the whole file.

#include <array>
#include <string>
#include <vector>

#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "RecordingReader.h"
#include "ScanSource.h"

// The table columns are shown with: each in its channel's place (one that names no channel, or
// one already taken, in the first place free), with its name, unit and limits, and only those
// shown; Places gets each channel's column, -1 for none. A name the table refuses (a copy, a
// number) is shown without it.
TChannelTable ColumnTable(const std::vector<TPlaybackColumn>& Columns,
                          std::array<int, ChannelCount>& Places);

class TPlaybackSource final : public TScanSource {
 public:
  // Contents as read from Path without an error (a history present); std::invalid_argument
  // otherwise.
  TPlaybackSource(TRecordingContents Contents, std::string Path);

  const TRecordingContents& Contents() const { return FContents; }
  const std::string& Path() const { return FPath; }
  // What the event log beside it holds, in the log's order.
  const std::vector<TEvent>& Events() const { return FContents.Events; }

  const TScanHistory* History() const override { return FContents.History.get(); }
  const TChannelTable& Table() const override { return FTable; }
  const std::array<int, ChannelCount>& Columns() const override { return FColumns; }
  int64_t OriginUs() const override;
  const TChannelStatistics& Statistics() const override { return FStatistics; }
  bool Complete() const override { return true; }
  // "Playing back <file name>: <n> scans".
  std::string Caption() const override;

 private:
  TRecordingContents FContents;
  std::string FPath;
  TChannelTable FTable;
  TChannelStatistics FStatistics;
  std::array<int, ChannelCount> FColumns{};
};
