#include "StationRecorder.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "EventLog.h"
#include "RecordingMeta.h"
#include "ScanMessages.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace

struct TStationRecorder::TStation {
  std::string Path;
  std::unique_ptr<TRowFormatter> Rows;
  std::optional<uint64_t> Last;
  std::ofstream File;
  std::ofstream Events;
};

std::optional<uint64_t> LastScanIndexOf(const std::string& RecordingPath) {
  const std::string Text = ReadWhole(RecordingPath);
  // The last whole line: one cut short by a crash is not a row written.
  std::size_t End = Text.rfind('\n');
  while (End != std::string::npos) {
    const std::size_t Start = End == 0 ? 0 : Text.rfind('\n', End - 1);
    const std::size_t From = Start == std::string::npos || End == 0 ? 0 : Start + 1;
    std::string_view Line(Text.data() + From, End - From);
    if (Line.substr(0, 8) == "{\"scan\":") Line.remove_prefix(8);
    uint64_t Index = 0;
    const auto [At, Ec] = std::from_chars(Line.data(), Line.data() + Line.size(), Index);
    if (Ec == std::errc() && At != Line.data()) return Index;
    if (From == 0) break;
    // A header: no row before it.
    if (Line.substr(0, 5) == "scan,") break;
    End = From - 1;
  }
  return std::nullopt;
}

TStationRecorder::TStationRecorder(std::string Folder, TRowFormat Format, TComplain Complain,
                                   TEventSink* Events)
    : FFolder(std::move(Folder)),
      FFormat(Format),
      FComplain(std::move(Complain)),
      FEvents(Events) {}

TStationRecorder::~TStationRecorder() = default;

void TStationRecorder::Skip(const std::string& Station, std::string_view Topic,
                            const std::string& Why) {
  ++FMalformed;
  FComplain(Station + ": " + std::string(Topic) + ": skipped: " + Why);
}

TStationRecorder::TStation* TStationRecorder::Open(const std::string& Name,
                                                   const std::string& Sidecar) {
  const auto Found = FStations.find(Name);
  if (Found != FStations.end() && Found->second->Rows) return Found->second.get();
  auto& Station = FStations[Name];
  if (!Station) Station = std::make_unique<TStation>();
  const fs::path Dir = fs::path(FFolder) / Name;
  Station->Path = (Dir / (Name + (FFormat == rfCsv ? ".csv" : ".jsonl"))).string();
  const std::string MetaPath = MetaPathFor(Station->Path);
  // Across a restart the broker need not send the meta again: the sidecar written has it.
  if (Sidecar.empty() && !fs::exists(MetaPath)) return nullptr;
  std::string Meta = Sidecar.empty() ? ReadWhole(MetaPath) : Sidecar;
  std::vector<TColumnMeta> Columns;
  std::string Error;
  if (!ReadMetaColumns(Meta, Columns, Error)) {
    Skip(Name, "meta", Error);
    return nullptr;
  }
  std::vector<TRowColumn> Rows;
  for (const TColumnMeta& Column : Columns) Rows.push_back({Column.Channel, Column.Name, 1, 0});
  std::error_code Ec;
  fs::create_directories(Dir, Ec);
  const bool Fresh = !fs::exists(Station->Path);
  if (!Sidecar.empty()) {
    // The station's sidecar, in this recording's format and naming its event log.
    nlohmann::json Doc = nlohmann::json::parse(Meta, nullptr, false);
    Doc["format"] = FFormat == rfCsv ? "csv" : "jsonl";
    Doc["events"] = EventLogNameFor(Station->Path);
    std::ofstream(MetaPath, std::ios::binary | std::ios::trunc) << Doc.dump(2) << '\n';
  }
  Station->Rows = std::make_unique<TRowFormatter>(std::move(Rows), FFormat, true);
  Station->Last = Fresh ? std::nullopt : LastScanIndexOf(Station->Path);
  Station->File.open(Station->Path, std::ios::binary | std::ios::app);
  if (Fresh) Station->File << Station->Rows->Header();
  Station->File.flush();
  Station->Events.open(EventLogPathFor(Station->Path), std::ios::binary | std::ios::app);
  if (!Station->File || !Station->Events) {
    ++FFailed;
    FComplain(Station->Path + ": cannot write");
  }
  return Station.get();
}

void TStationRecorder::Message(std::string_view Topic, std::string_view Payload) {
  const std::size_t KindAt = Topic.rfind('/');
  const std::size_t StationAt = KindAt == std::string_view::npos || KindAt == 0
                                    ? std::string_view::npos
                                    : Topic.rfind('/', KindAt - 1);
  if (StationAt == std::string_view::npos) return;  // not a station's topic
  const std::string Station(Topic.substr(StationAt + 1, KindAt - StationAt - 1));
  const std::string_view Kind = Topic.substr(KindAt + 1);
  if (Station.empty() || Station == "." || Station == "..") {
    Skip(Station, Topic, "not a station's name");
    return;
  }
  if (Kind == MetaTopic) {
    if (Payload.empty()) return;  // a retained meta cleared
    FStations.erase(Station);     // a new run: its columns may differ
    Open(Station, std::string(Payload));
  } else if (Kind == StateTopic) {
    if (Payload != "online" && Payload != "offline") return Skip(Station, Topic, "not a state");
    if (FEvents == nullptr) return;
    TEvent Event;
    Event.Utc = std::chrono::system_clock::now();
    Event.Kind = Payload == "online" ? TEventKind::StationOnline : TEventKind::StationOffline;
    Event.Text = Station + " " + std::string(Payload);
    FEvents->Event(Event);
  } else if (Kind == ScansTopic) {
    TScanBatch Batch;
    std::string Error;
    if (!ReadScanBatch(Payload, Batch, Error)) return Skip(Station, Topic, Error);
    if (Batch.Station != Station) return Skip(Station, Topic, "a batch of another station");
    TStation* Recording = Open(Station, {});
    if (Recording == nullptr) return Skip(Station, Topic, "no meta heard for the station yet");
    if (Batch.Scans.front().Values.size() != Recording->Rows->Channels().size())
      return Skip(Station, Topic, "not as many values as the meta's columns");
    std::string Rows;
    std::array<double, ChannelCount> Readings{};
    for (const TPublishedScan& Scan : Batch.Scans) {
      if (Recording->Last && Scan.Index <= *Recording->Last) {
        ++FAgain;
        continue;
      }
      TWrittenChannels Written;
      for (std::size_t I = 0; I < Scan.Values.size(); ++I) {
        const int Channel = Recording->Rows->Channels()[I];
        Written.Set(Channel, Scan.Values[I].has_value());
        if (Scan.Values[I]) Readings[static_cast<std::size_t>(Channel)] = *Scan.Values[I];
      }
      Recording->Rows->AppendRow(Rows, Scan.Index, Scan.Utc, Readings, Written);
      Recording->Last = Scan.Index;
      ++FWritten;
    }
    Recording->File << Rows;
    Recording->File.flush();
    if (!Recording->File) ++FFailed;
  } else if (Kind == EventsTopic) {
    TStation* Recording = Open(Station, {});
    if (Recording == nullptr) return Skip(Station, Topic, "no meta heard for the station yet");
    const TEventLogContents Read =
        ReadEventLogBytes(std::string(Payload) + "\n", std::string(Topic));
    if (!Read.Error.empty() || Read.Events.size() != 1)
      return Skip(Station, Topic, "not an event log line");
    Recording->Events << Payload << '\n';
    Recording->Events.flush();
  }
}
