/*
 * Turns a finished recording into something shown like a live source. The constructor takes over
 * the contents, has ColumnTable give the columns channels, then uses the resulting
 * channel-to-column map to compute statistics for each occupied channel over the whole time span.
 * Origin and caption are worked out from the history on request.
 */
#include "PlaybackSource.h"

#include "PathText.h"

#include <stdexcept>
#include <vector>

TChannelTable ColumnTable(const std::vector<TPlaybackColumn>& Columns,
                          std::array<int, ChannelCount>& Places) {
  std::array<bool, ChannelCount> Taken{};
  std::vector<int> Place(Columns.size(), -1);
  for (std::size_t K = 0; K < Place.size(); ++K) {
    const int Channel = Columns[K].Channel;
    if (Channel >= 0 && Channel < ChannelCount && !Taken[static_cast<std::size_t>(Channel)]) {
      Place[K] = Channel;
      Taken[static_cast<std::size_t>(Channel)] = true;
    }
  }
  // A second pass, so that a column without a place can't take one a later column names: channels
  // -1, 0, 0 get places 1, 0, 2.
  for (std::size_t K = 0; K < Place.size(); ++K)
    for (int C = 0; Place[K] < 0 && C < ChannelCount; ++C)
      if (!Taken[static_cast<std::size_t>(C)]) {
        Place[K] = C;
        Taken[static_cast<std::size_t>(C)] = true;
      }
  TChannelTable Table;
  // Only the columns are shown.
  for (int C = 0; C < ChannelCount; ++C) {
    TChannelSetup Hidden = Table.Setup(C);
    Hidden.Shown = false;
    Table.Set(C, Hidden);
  }
  Places.fill(-1);
  for (std::size_t K = 0; K < Place.size(); ++K) {
    const int C = Place[K];
    // With more columns than channels, those left over get no place.
    if (C < 0) continue;
    TChannelSetup Setup = Columns[K].Setup;
    Setup.Shown = true;
    // Set returns a non-empty text on refusal. The retry drops only the name; if that fails too,
    // default settings go in, yet the column keeps its place.
    if (!Table.Set(C, Setup).empty()) {
      Setup.Name.clear();
      if (!Table.Set(C, Setup).empty()) Table.Set(C, TChannelSetup());
    }
    Places[static_cast<std::size_t>(C)] = static_cast<int>(K);
  }
  return Table;
}

TPlaybackSource::TPlaybackSource(TRecordingContents Contents, std::string Path)
    : FContents(std::move(Contents)), FPath(std::move(Path)) {
  // Must precede the dereference below.
  if (!FContents.History) throw std::invalid_argument("TPlaybackSource: no scans read");
  FTable = ColumnTable(FContents.Columns, FColumns);
  const TScanHistory& History = *FContents.History;
  const int64_t First = History.Empty() ? 0 : History.TimeUs(History.FirstScan());
  // EndScan is one past the last scan, so an empty history must not be asked for a time.
  const int64_t Last = History.Empty() ? 0 : History.TimeUs(History.EndScan() - 1);
  for (int C = 0; C < ChannelCount; ++C)
    if (const int K = FColumns[static_cast<std::size_t>(C)]; K >= 0)
      FStatistics.Set(C, History.Statistics(K, First, Last + 1));
}

int64_t TPlaybackSource::OriginUs() const {
  const TScanHistory& History = *FContents.History;
  return History.Empty() ? 0 : History.TimeUs(History.FirstScan());
}

std::string TPlaybackSource::Caption() const {
  const std::size_t Scans = FContents.History->Size();
  return "Playing back " + PathText(PathFromText(FPath).filename()) + ": " + std::to_string(Scans) +
         (Scans == 1 ? " scan" : " scans");
}
