/*
 * Switches the chart between the live source, a recording and another source lent by a caller, and
 * lists a recording's events. Open and ShowOther pause the live run when leaving live, and Close
 * resumes it as it was. Each switch follows one order: the chart gets the new source first, and
 * only then is the old one released, because the chart holds pointers into it. The event list is
 * refilled from the current recording, and OnSourceChanged is called once the fields are settled.
 */
#include "PlaybackController.h"

#include "ChartController.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Grids.h"
#include "PathText.h"
#include "RecordingReader.h"
#include "SysUtils.h"

#include <chrono>
#include <cstdio>

namespace {

// Used for the chart's marks and for GoToEvent alike, so going to an event centres the chart on
// exactly the time of its mark.
int64_t EventTimeUs(const TEvent& Event) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Event.Utc.time_since_epoch())
      .count();
}

// "alarm raised", as a person reads the log's name.
std::string KindText(TEventKind Kind) {
  // A copy, since the dashes are replaced in place.
  std::string Text(EventKindName(Kind));
  for (char& C : Text)
    if (C == '-') C = ' ';
  return Text;
}

std::string ChannelText(const TEvent& Event) {
  // The name comes first, then the number as "ch3"; a negative channel means the event has none,
  // and the text is empty.
  if (!Event.ChannelName.empty()) return Event.ChannelName;
  return Event.Channel >= 0 ? "ch" + std::to_string(Event.Channel) : std::string();
}

// The recording's rows are in UTC to the millisecond: an event's time in the history's times is
// its UTC in microseconds.
std::vector<TChartMark> MarksOf(const std::vector<TEvent>& Events) {
  std::vector<TChartMark> Marks;
  Marks.reserve(Events.size());
  for (const TEvent& Event : Events) {
    // Raised and cleared alarms have kinds of their own on the chart; other events share one.
    const TChartMarkKind Kind = Event.Kind == TEventKind::AlarmRaised    ? cmAlarmRaised
                                : Event.Kind == TEventKind::AlarmCleared ? cmAlarmCleared
                                                                         : cmOther;
    std::string Text = KindText(Event.Kind);
    // The colon is added only when there is text to follow it, so an event without any reads just
    // "alarm raised".
    if (!Event.Text.empty()) Text += ": " + Event.Text;
    Marks.push_back({EventTimeUs(Event), Kind, std::move(Text)});
  }
  return Marks;
}

// "2026-12-15 04:12:00.123" in local time, as the chart's wall clock reads.
std::string LocalTimeText(const TEvent& Event) {
  using namespace std::chrono;
  // The offset is added before the day is split off, so the date follows local time: 23:30 UTC at
  // +60 minutes reads 00:30 on the next day.
  const auto Local = time_point_cast<milliseconds>(Event.Utc) + minutes(LocalUtcOffsetMinutes());
  // Rounds down, also for times before 1970, so the time of day left over is not negative.
  const sys_days Day = floor<days>(Local);
  const year_month_day Date(Day);
  const hh_mm_ss<milliseconds> Time(Local - Day);
  char Text[48];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02u %02d:%02d:%02d.%03d",
                static_cast<int>(Date.year()), static_cast<unsigned>(Date.month()),
                static_cast<unsigned>(Date.day()), static_cast<int>(Time.hours().count()),
                static_cast<int>(Time.minutes().count()), static_cast<int>(Time.seconds().count()),
                static_cast<int>(Time.subseconds().count()));
  return Text;
}

}  // namespace

TPlaybackController::TPlaybackController(TForm& Form, const TScanSource& Live,
                                         TChartController& Chart, TLiveRun Run)
    : FForm(Form), FLive(Live), FChart(Chart), FRun(std::move(Run)) {}

// A lent source goes before a recording, and live is what remains when there is neither.
const TScanSource& TPlaybackController::Source() const {
  if (FOther) return *FOther;
  return FPlayback ? static_cast<const TScanSource&>(*FPlayback) : FLive;
}

// Both fields are cleared before the callback runs, so if it comes back into this object it finds
// the source gone and is not called twice.
void TPlaybackController::DropOther() {
  if (!FOther) return;
  FOther = nullptr;
  std::function<void()> Closed = std::move(FOtherClosed);
  FOtherClosed = nullptr;
  if (Closed) Closed();
}

void TPlaybackController::ShowOther(const TScanSource& Other, std::function<void()> Closed) {
  // Pauses only when coming from live. On a switch from one source to another the run is waiting
  // already, and a second answer from Pause would overwrite what Close has to restore.
  if (!FPlayback && !FOther) FResumeRun = FRun.Pause();
  // The chart leaves what it showed before that goes.
  FChart.SetSource(Other);
  FChart.SetShown(true);
  DropOther();
  FPlayback.reset();
  // With the recording gone the refill empties the list, so no row is left that refers to its
  // events.
  if (FEventList) {
    FillEventList();
    if (FEventList->Showing()) FEventList->CloseModal(false);
  }
  // Set after DropOther, which would otherwise clear the new source and leave its Closed uncalled.
  FOther = &Other;
  FOtherClosed = std::move(Closed);
  if (OnSourceChanged) OnSourceChanged();
}

void TPlaybackController::OtherChanged() {
  // Sets the same source again so that the chart reads its columns, table and history afresh.
  if (FOther) FChart.SetSource(*FOther);
}

// Reads everything into Contents before changing any state, so a cancelled or failed read returns
// false with the present source still shown and live scanning not paused.
bool TPlaybackController::Open(const std::string& Path) {
  TRecordingContents Contents;
  const bool Done = RunWithProgress(&FForm, "Open recording",
                                    "Reading " + PathText(PathFromText(Path).filename()) + "...",
                                    [&](TProgressReport& Report) {
                                      TReadOptions Options;
                                      Options.Progress = [&Report](const TReadProgress& Progress) {
                                        // A total of 0 would mean dividing by zero, so no progress
                                        // is reported then; cancelling is still checked.
                                        if (Progress.BytesTotal > 0)
                                          Report.Progress(static_cast<double>(Progress.BytesDone) /
                                                          static_cast<double>(Progress.BytesTotal));
                                        return !Report.Cancelled();
                                      };
                                      Contents = ReadRecording(Path, Options);
                                      return !Contents.Cancelled;
                                    });
  if (!Done || Contents.Cancelled) return false;
  // No history counts as a failure even without an error text, and gets a message of its own.
  if (!Contents.Error.empty() || !Contents.History) {
    ShowMessageBox(&FForm, "Open recording",
                   Contents.Error.empty() ? Path + ": nothing could be read" : Contents.Error,
                   mtError);
    return false;
  }
  // Live scanning waits while a recording is open.
  if (!FPlayback && !FOther) FResumeRun = FRun.Pause();
  // The chart may still show the recording open before: it goes once the chart has this one.
  const std::unique_ptr<TPlaybackSource> Previous = std::move(FPlayback);
  // Path is kept with the contents, which are moved and must not be read from the local variable
  // after this.
  FPlayback = std::make_unique<TPlaybackSource>(std::move(Contents), Path);
  FFolder = PathText(PathFromText(Path).parent_path());
  FChart.SetSource(*FPlayback, MarksOf(FPlayback->Events()));
  FChart.SetShown(true);
  // The chart has the recording by now, so a lent source may be let go.
  DropOther();
  if (FEventList) FillEventList();
  if (OnSourceChanged) OnSourceChanged();
  // Comes last, when the recording is already on show; a note is a warning, and the result is
  // still true.
  if (!FPlayback->Contents().Note.empty())
    ShowMessageBox(&FForm, "Open recording", FPlayback->Contents().Note, mtWarning);
  return true;
}

void TPlaybackController::Close() {
  if (!FPlayback && !FOther) return;
  // The chart returns to live before either source below is released.
  FChart.SetSource(FLive);
  DropOther();
  FPlayback.reset();
  if (FEventList) {
    FillEventList();
    if (FEventList->Showing()) FEventList->CloseModal(false);
  }
  // Copied and cleared first, so the flag is already false if Resume leads back here. Resume is
  // called in both cases and told whether the run was going.
  const bool Restart = FResumeRun;
  FResumeRun = false;
  FRun.Resume(Restart);
  if (OnSourceChanged) OnSourceChanged();
}

void TPlaybackController::Choose(const std::string& Folder) {
  TOpenDialog Dialog(nullptr);
  Dialog.Title = "Open recording";
  Dialog.Filter = "Recordings (*.csv;*.jsonl;*.json)|*.csv;*.jsonl;*.json|All files (*)|*|";
  // The folder of the last recording opened wins over the caller's suggestion.
  Dialog.InitialDir = FFolder.empty() ? Folder : FFolder;
  if (!Dialog.Execute(&FForm)) return;
  // The result is not needed, as Open shows its own messages.
  Open(Dialog.FileName);
}

void TPlaybackController::ShowEvents() {
  // The dialog is made once and reused; its handlers are set here only, while the rows are filled
  // at each showing.
  if (!FEventList) {
    FEventList = new TGridDialog(&FForm);
    FEventList->SetCaption("Events");
    const int GoTo =
        FEventList->AddButton("&Go to", [this](TObject*) { GoToEvent(FEventList->Grid().Row()); });
    // Makes Enter act as the button, as the message under the list promises.
    FEventList->SetDefaultButton(GoTo);
    FEventList->Grid().OnCellDoubleClick = [this](int Row, int) { GoToEvent(Row); };
  }
  FillEventList();
  FEventList->ShowModeless();
}

// Needs FEventList to exist, which the callers see to. Without a recording it leaves an empty
// list.
void TPlaybackController::FillEventList() {
  TStringGrid& Grid = FEventList->Grid();
  Grid.SetColumns({"Time", "Kind", "Channel", "Text"});
  // Gives the reference below something to refer to without a recording, and must live as long as
  // it does.
  const std::vector<TEvent> None;
  const std::vector<TEvent>& Events = FPlayback ? FPlayback->Events() : None;
  Grid.SetRowCount(static_cast<int>(Events.size()));
  for (int Column = 0; Column < Grid.ColCount(); ++Column) Grid.SetColumnKind(Column, gcReadOnly);
  for (std::size_t I = 0; I < Events.size(); ++I) {
    const TEvent& Event = Events[I];
    const int Row = static_cast<int>(I);
    Grid.SetCell(Row, 0, LocalTimeText(Event));
    Grid.SetCell(Row, 1, KindText(Event.Kind));
    Grid.SetCell(Row, 2, ChannelText(Event));
    Grid.SetCell(Row, 3, Event.Text);
  }
  // Done after the cells are filled, as the widths come from them. The Text column is not fitted.
  for (int Column = 0; Column < 3; ++Column) Grid.FitColumnToContents(Column);
  // Row -1 means none selected, which GoToEvent turns away.
  Grid.SetRow(Events.empty() ? -1 : 0);
  FEventList->SetMessage(Events.empty() ? "No events."
                                        : std::to_string(Events.size()) +
                                              (Events.size() == 1 ? " event" : " events") +
                                              ": Enter or a double-click shows one in the chart.");
}

void TPlaybackController::GoToEvent(int Row) {
  // The list's rows are in the order of the events, so a row number is an index into them. The
  // recording is checked too, since the dialog outlives it.
  if (!FPlayback || Row < 0 || static_cast<std::size_t>(Row) >= FPlayback->Events().size()) return;
  FChart.ShowTime(EventTimeUs(FPlayback->Events()[static_cast<std::size_t>(Row)]));
}
