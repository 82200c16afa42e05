#include "PlaybackSource.h"

#include "PathText.h"

#include <stdexcept>
#include <vector>

TPlaybackSource::TPlaybackSource(TRecordingContents Contents, std::string Path)
    : FContents(std::move(Contents)), FPath(std::move(Path)) {
  if (!FContents.History) throw std::invalid_argument("TPlaybackSource: no scans read");
  std::array<bool, ChannelCount> Taken{};
  std::vector<int> Places(FContents.Columns.size(), -1);
  for (std::size_t K = 0; K < Places.size(); ++K) {
    const int Channel = FContents.Columns[K].Channel;
    if (Channel >= 0 && Channel < ChannelCount && !Taken[static_cast<std::size_t>(Channel)]) {
      Places[K] = Channel;
      Taken[static_cast<std::size_t>(Channel)] = true;
    }
  }
  for (std::size_t K = 0; K < Places.size(); ++K)
    for (int C = 0; Places[K] < 0 && C < ChannelCount; ++C)
      if (!Taken[static_cast<std::size_t>(C)]) {
        Places[K] = C;
        Taken[static_cast<std::size_t>(C)] = true;
      }
  // Only the file's columns are shown.
  for (int C = 0; C < ChannelCount; ++C) {
    TChannelSetup Hidden = FTable.Setup(C);
    Hidden.Shown = false;
    FTable.Set(C, Hidden);
  }
  const TScanHistory& History = *FContents.History;
  const int64_t First = History.Empty() ? 0 : History.TimeUs(History.FirstScan());
  const int64_t Last = History.Empty() ? 0 : History.TimeUs(History.EndScan() - 1);
  FColumns.fill(-1);
  for (std::size_t K = 0; K < Places.size(); ++K) {
    const int C = Places[K];
    if (C < 0) continue;
    TChannelSetup Setup = FContents.Columns[K].Setup;
    Setup.Shown = true;
    if (!FTable.Set(C, Setup).empty()) {
      // A name the table refuses (a copy, a number) is shown without it.
      Setup.Name.clear();
      if (!FTable.Set(C, Setup).empty()) FTable.Set(C, TChannelSetup());
    }
    FStatistics.Set(C, History.Statistics(static_cast<int>(K), First, Last + 1));
    FColumns[static_cast<std::size_t>(C)] = static_cast<int>(K);
  }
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
