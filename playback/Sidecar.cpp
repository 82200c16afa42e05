#include "Sidecar.h"

#include "ChannelRange.h"
#include "RecordingParser.h"

namespace {

// "ch<N>" as the recorder names channel N's column when the table gives it no name.
std::optional<int> PlainChannel(const std::string& Name) {
  if (Name.size() < 3 || Name.size() > 5 || !Name.starts_with("ch")) return std::nullopt;
  if (Name[2] == '0' && Name.size() > 3) return std::nullopt;
  int Channel = 0;
  for (std::size_t I = 2; I < Name.size(); ++I) {
    if (Name[I] < '0' || Name[I] > '9') return std::nullopt;
    Channel = Channel * 10 + (Name[I] - '0');
  }
  if (Channel >= ChannelCount) return std::nullopt;
  return Channel;
}

// What differs between the header's names and the sidecar's columns, or "" when they match.
std::string Difference(const std::vector<std::string>& Names,
                       const std::vector<TColumnMeta>& Meta) {
  for (const std::string& Name : Names) {
    bool Found = false;
    for (const TColumnMeta& Column : Meta) Found = Found || Column.Name == Name;
    if (!Found) return "the recording has " + EchoText(Name) + ", the sidecar does not";
  }
  if (Meta.size() != Names.size())
    return "the sidecar has " + std::to_string(Meta.size()) + " columns, the recording " +
           std::to_string(Names.size());
  for (std::size_t I = 0; I < Meta.size(); ++I)
    for (std::size_t J = 0; J < I; ++J)
      if (Meta[I].Name == Meta[J].Name)
        return "the sidecar names " + EchoText(Meta[I].Name) + " twice";
  return "";
}

}  // namespace

void AddNote(std::string& Note, const std::string& Line) {
  if (!Note.empty()) Note += '\n';
  Note += Line;
}

std::string ScansBefore(uint64_t Scans) {
  if (Scans == 1) return "; the scan before this line was read";
  return "; the " + std::to_string(Scans) + " scans before this line were read";
}

std::vector<TPlaybackColumn> PlaybackColumns(const std::vector<std::string>& Names,
                                             const std::optional<std::string>& SidecarText,
                                             const std::string& SidecarName, bool& SidecarUsed,
                                             std::string& Note) {
  SidecarUsed = false;
  std::vector<TColumnMeta> Meta;
  if (SidecarText) {
    std::string Error;
    if (!ReadMetaColumns(*SidecarText, Meta, Error)) {
      AddNote(Note, SidecarName + ": not a recording's sidecar (" + Error +
                        "); the recording is read without it");
    } else if (const std::string Differs = Difference(Names, Meta); !Differs.empty()) {
      AddNote(Note, SidecarName + ": describes other columns (" + Differs +
                        "); the recording is read without it");
    } else {
      SidecarUsed = true;
    }
  }

  std::vector<TPlaybackColumn> Columns;
  Columns.reserve(Names.size());
  for (const std::string& Name : Names) {
    TPlaybackColumn Column;
    Column.Name = Name;
    if (SidecarUsed) {
      for (const TColumnMeta& Described : Meta) {
        if (Described.Name != Name) continue;
        Column.Channel = Described.Channel;
        Column.Setup.Unit = Described.Unit;
        Column.Setup.Low = Described.Low;
        Column.Setup.High = Described.High;
      }
      // The channel table leaves a channel without a name empty; its column is "ch<N>".
      if (Name != "ch" + std::to_string(Column.Channel)) Column.Setup.Name = Name;
    } else if (const std::optional<int> Channel = PlainChannel(Name)) {
      Column.Channel = *Channel;  // written before sidecars: volts
    } else {
      // A name from a channel table whose sidecar is gone: its unit is not known.
      Column.Setup.Name = Name;
      Column.Setup.Unit = "";
    }
    Columns.push_back(std::move(Column));
  }
  return Columns;
}
