/*
 * Translates event kinds to and from their log names through one table, and passes events on to
 * the listeners registered with the hub.
 */
#include "Event.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A new kind needs a row here and a larger count; without its row it would be logged as "unknown",
// a name EventKindOf refuses.
constexpr std::array<std::pair<TEventKind, std::string_view>, 14> Names = {{
    {TEventKind::AlarmRaised, "alarm-raised"},
    {TEventKind::AlarmCleared, "alarm-cleared"},
    {TEventKind::AlarmAcknowledged, "alarm-acknowledged"},
    {TEventKind::RunStarted, "run-started"},
    {TEventKind::RunStopped, "run-stopped"},
    {TEventKind::RecordingStarted, "recording-started"},
    {TEventKind::RecordingStopped, "recording-stopped"},
    {TEventKind::RecordingNewFile, "recording-new-file"},
    {TEventKind::FileRemoved, "file-removed"},
    {TEventKind::Triggered, "triggered"},
    {TEventKind::ScansFailing, "scans-failing"},
    {TEventKind::PublishDropped, "publish-dropped"},
    {TEventKind::StationOnline, "station-online"},
    {TEventKind::StationOffline, "station-offline"},
}};

}  // namespace

std::string_view EventKindName(TEventKind Kind) {
  for (const auto& [Each, Name] : Names)
    if (Each == Kind) return Name;
  return "unknown";
}

std::optional<TEventKind> EventKindOf(std::string_view Name) {
  for (const auto& [Each, Text] : Names)
    if (Text == Name) return Each;
  return std::nullopt;
}

void TEventHub::Add(TEventSink& Listener) { FListeners.push_back(&Listener); }

// Erases all entries for the listener, so one added twice is gone after one call.
void TEventHub::Remove(TEventSink& Listener) { std::erase(FListeners, &Listener); }

void TEventHub::Event(const TEvent& Event) {
  // Walks the vector itself, so a listener must not add or remove listeners from within its Event.
  for (TEventSink* Listener : FListeners) Listener->Event(Event);
}
