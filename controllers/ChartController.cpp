/*
 * Keeps the user's chart settings and derives from them what the pane draws for the current
 * source. FSettings outlasts a change of source; SettingsForSource makes a copy the source can
 * chart, and that copy goes to the view. The pane is made on first showing, so SetSource and
 * SetSettings also work without one: they store their values, which EnsurePane then hands over.
 * Load has to come before Restore, which acts on the flag Load read. Changed passes the news on to
 * the menu.
 */
#include "ChartController.h"

#include "ArgumentValues.h"
#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "IniFiles.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

// "-10 10" or "-10;10": the bottom and the top of an axis, the bottom below the top.
bool ParseAxisRange(std::string Text, double& Lo, double& Hi) {
  while (!Text.empty() && Text.front() == ' ') Text.erase(0, 1);
  // The first blank or semicolon ends the bottom, and more of them may follow. "-10; 10" splits at
  // index 3 into "-10" and " 10", which is then trimmed to "10".
  const std::size_t Space = Text.find_first_of(" ;");
  if (Space == std::string::npos) return false;
  std::string Rest = Text.substr(Space + 1);
  while (!Rest.empty() && (Rest.front() == ' ' || Rest.front() == ';')) Rest.erase(0, 1);
  while (!Rest.empty() && Rest.back() == ' ') Rest.pop_back();
  const std::optional<double> Bottom = ParseRangeValue(Text.substr(0, Space));
  const std::optional<double> Top = ParseRangeValue(Rest);
  // Written as "not less than" so that a NaN is refused as well as equal or reversed ends: "10 10"
  // fails. Lo and Hi are left as they were when the result is false.
  if (!Bottom.has_value() || !Top.has_value() || !(*Bottom < *Top)) return false;
  Lo = Bottom.value();
  Hi = Top.value();
  return true;
}

}  // namespace

// FSource starts at the live source and is later set only from a reference, so the methods use it
// without a null check.
TChartController::TChartController(TForm& Form, TLiveSource& Live)
    : FForm(Form), FLive(Live), FSource(&Live) {}

// Runs its body once. The history, the local offset and the kept width are all in place before
// SetShown puts the pane beside the form.
void TChartController::EnsurePane() {
  if (FPane) return;
  FLive.KeepHistory();
  FPane = new TChartPane(&FForm);
  FPane->View().SetLocalOffsetMinutes(LocalUtcOffsetMinutes());
  FPane->OnSettingsChanged = [this] {
    KeepSpan();
    Changed();
  };
  FPane->Pane()->SetWidth(FWidth);
  // Hands over the source and marks that were stored while there was no pane. The marks go by
  // value, so SetSource can move the copy back into FMarks.
  SetSource(*FSource, FMarks);
}

void TChartController::SetShown(bool Value) {
  if (Value == Shown()) return;
  if (Value) EnsurePane();
  // Hiding is reached only when Shown() was true, so FPane is not null here. The width is taken
  // before the pane goes, for Save to write later.
  if (!Value) FWidth = FPane->Pane()->Width();
  FPane->SetShown(Value);
  Changed();
}

void TChartController::KeepSpan() {
  // The span kept is the live chart's; a recording is seen at a span of its own.
  if (FSource == &FLive) FSettings.SpanUs = FPane->View().Settings().SpanUs;
}

// Leaves FSettings alone, so channels a recording lacks come back with the next source that has
// them. With 0 and 5 kept and a recording of 5 only, the result charts 5.
TChartSettings TChartController::SettingsForSource() const {
  const std::array<int, ChannelCount>& Columns = FSource->Columns();
  TChartSettings Settings = FSettings;
  // On a recording the view's own span is carried over; without this a change of channels would
  // put the live span on it.
  if (FPane && FSource != &FLive) Settings.SpanUs = FPane->View().Settings().SpanUs;
  // A negative column means the source lacks the channel. Columns is indexed by channel number, so
  // a trace's channel must lie within 0 to ChannelCount - 1.
  std::erase_if(Settings.Traces, [&Columns](const TChartChannel& Trace) {
    return Columns[static_cast<std::size_t>(Trace.Channel)] < 0;
  });
  // None of the kept channels is in the source: its lowest-numbered ones stand in, up to
  // MaxTraces, with default axes.
  if (Settings.Traces.empty())
    for (int C = 0; C < ChannelCount && Settings.Traces.size() < TChartSettings::MaxTraces; ++C)
      if (Columns[static_cast<std::size_t>(C)] >= 0) Settings.Traces.push_back({C});
  return Settings;
}

void TChartController::SetSettings(const TChartSettings& Settings) {
  FSettings = Settings;
  if (FPane) {
    // The view gets the derived copy, while FSettings holds the full choice for Save.
    FPane->View().SetSettings(SettingsForSource());
    FPane->Changed();
  }
  Changed();
}

// Without a pane the source and marks are only remembered. FSource is set first because
// SettingsForSource reads the columns from it.
void TChartController::SetSource(const TScanSource& Source, std::vector<TChartMark> Marks) {
  FSource = &Source;
  FMarks = std::move(Marks);
  if (!FPane) return;
  FPane->View().SetMarks(FMarks);
  TChartSource Chart;
  Chart.History = Source.History();
  // The table is passed as a pointer into Source, which is why Source has to stay alive until
  // another one is set.
  Chart.Table = &Source.Table();
  Chart.Column = Source.Columns();
  Chart.OriginUs = Source.OriginUs();
  FPane->View().SetSettings(SettingsForSource());
  // A recording has all its scans: a slider runs over them.
  FPane->SetSource(Chart, Source.Complete());
  Changed();
}

void TChartController::ShowTime(int64_t TimeUs) {
  // Makes the pane if there is none yet, so FPane can be used on the next line.
  SetShown(true);
  FPane->ShowTime(TimeUs);
  Changed();
}

void TChartController::TableChanged() {
  // With no pane nothing needs refreshing: EnsurePane passes the table along with the source.
  if (!FPane) return;
  FPane->View().TableChanged();
  FPane->Changed();
}

void TChartController::EditChannels() {
  const TChannelTable& Table = FSource->Table();
  std::string Text;
  // The prompt starts from the kept channels, not those the source has. A channel whose column
  // name is just "ch" and its number is written as the bare number, such as 3 for "ch3".
  for (const TChartChannel& Trace : FSettings.Traces) {
    if (!Text.empty()) Text += ",";
    Text += Table.ColumnName(Trace.Channel) == "ch" + std::to_string(Trace.Channel)
                ? std::to_string(Trace.Channel)
                : Table.ColumnName(Trace.Channel);
  }
  // Asks again after a bad answer, with the text as typed for the user to correct; cancelling
  // leaves the settings unchanged.
  for (;;) {
    if (!InputQuery(
            &FForm, "Chart channels",
            "Channels to chart, at most 16 (numbers, ranges or names, e.g. 0-3,Inlet):", Text))
      return;
    std::vector<int> Channels;
    std::string Error;
    // Parsing works on a copy, so Text keeps what was typed for the message and the next prompt.
    std::string Compact = Text;
    if (!ParseChannels(Compact, Channels, Error,
                       [&Table](std::string_view Name) { return Table.Find(Name); })) {
      ShowMessageBox(&FForm, "Chart channels", Text + ": " + Error, mtWarning);
      continue;
    }
    if (Channels.size() > static_cast<std::size_t>(TChartSettings::MaxTraces)) {
      ShowMessageBox(&FForm, "Chart channels", "The chart shows at most 16 channels.", mtWarning);
      continue;
    }
    TChartSettings Settings = FSettings;
    std::vector<TChartChannel> Traces;
    for (int Channel : Channels) {
      TChartChannel Trace{Channel};
      // A channel charted before keeps its axis range. With 0 fixed at -10 to 10, the answer "0,3"
      // leaves that range on 0 and gives 3 the defaults.
      for (const TChartChannel& Old : FSettings.Traces)
        if (Old.Channel == Channel) Trace = Old;
      Traces.push_back(Trace);
    }
    Settings.Traces = std::move(Traces);
    // Stored before showing, so a pane made by SetShown starts with the new channels.
    SetSettings(Settings);
    SetShown(true);
    return;
  }
}

void TChartController::EditRanges() {
  // One line per charted channel: "auto", or the bottom and top of its range in its unit.
  const TChannelTable& Table = FSource->Table();
  // The traces shown, which a source lacking some channels has of its own.
  TChartSettings Settings = FPane ? FPane->View().Settings() : SettingsForSource();
  for (TChartChannel& Trace : Settings.Traces) {
    std::string Text =
        Trace.Fixed ? RangeText(Trace.Lo) + " " + RangeText(Trace.Hi) : std::string("auto");
    for (;;) {
      const std::string Prompt = Table.Caption(Trace.Channel) + " (" +
                                 Table.Setup(Trace.Channel).Unit +
                                 "): \"auto\", or the bottom and top of the axis (e.g. -10 10):";
      // Cancelling at one channel drops the answers given for the earlier ones too, as they are so
      // far only in the local copy.
      if (!InputQuery(&FForm, "Y axis", Prompt, Text)) return;
      std::string Lower = Text;
      std::erase(Lower, ' ');
      // Blanks are removed for this test alone, so an answer of nothing but spaces also means
      // autoscale. ParseAxisRange needs them and gets Text.
      if (Lower == "auto" || Lower.empty()) {
        Trace.Fixed = false;
        break;
      }
      double Lo = 0;
      double Hi = 0;
      if (ParseAxisRange(Text, Lo, Hi)) {
        Trace.Fixed = true;
        Trace.Lo = Lo;
        Trace.Hi = Hi;
        break;
      }
      ShowMessageBox(&FForm, "Y axis",
                     Text + ": give \"auto\" or two numbers, the bottom below the top.", mtWarning);
    }
  }
  // The answers are kept on the traces of the same channels; the view shows them as answered.
  for (TChartChannel& Trace : FSettings.Traces)
    for (const TChartChannel& Answer : Settings.Traces)
      if (Answer.Channel == Trace.Channel) Trace = Answer;
  if (FPane) {
    FPane->View().SetSettings(Settings);
    FPane->Changed();
  }
  Changed();
}

void TChartController::ToggleWallClock() {
  TChartSettings Settings = FSettings;
  Settings.WallClock = !Settings.WallClock;
  SetSettings(Settings);
}

void TChartController::TogglePause() {
  if (!Shown()) return;
  FPane->View().TogglePause();
  FPane->Changed();
  Changed();
}

void TChartController::ZoomIn() {
  // Shown() also covers the null pane, here and in the commands around it.
  if (!Shown()) return;
  FPane->View().Zoom(0.5);
  FPane->Changed();
  KeepSpan();
}

void TChartController::ZoomOut() {
  if (!Shown()) return;
  FPane->View().Zoom(2.0);
  FPane->Changed();
  KeepSpan();
}

void TChartController::GoLive() {
  if (!Shown()) return;
  FPane->View().GoLive();
  FPane->Changed();
  Changed();
}

void TChartController::Load(const TIniFile& Settings) {
  TChartSettings Chart;
  // Unreadable channel or range text puts the defaults back for both. Span and wall clock are read
  // afterwards, so they survive that.
  if (!Chart.Read(Settings.ReadString("Chart", "Channels", Chart.ChannelsText()),
                  Settings.ReadString("Chart", "Fixed", "")))
    Chart = TChartSettings();
  // Widened to 64 bits before multiplying: 3,000,000 ms is 3,000,000,000 us, more than a 32-bit
  // int holds.
  Chart.SpanUs = TChartSettings::ClampSpan(
      int64_t{Settings.ReadInteger("Chart", "SpanMs", static_cast<int>(Chart.SpanUs / 1000))} *
      1000);
  Chart.WallClock = Settings.ReadInteger("Chart", "WallClock", 0) != 0;
  FSettings = Chart;
  FWidth = std::clamp(Settings.ReadInteger("Chart", "Width", TChartPane::DefaultWidth), 100, 8000);
  FRestoreShown = Settings.ReadInteger("Chart", "Shown", 0) != 0;
  // Read again with 0 as the default, so a missing width shows as 0 here while FWidth falls back
  // to the pane's default.
  FRestoreWidth = FRestoreShown ? Settings.ReadInteger("Chart", "Width", 0) : 0;
}

void TChartController::Restore() {
  // When the chart was left hidden no pane is made, and so the live history is not started.
  if (FRestoreShown) SetShown(true);
}

void TChartController::Save(TIniFile& Settings) {
  // While shown, the form knows the width as the user last dragged it; while hidden, FWidth still
  // has the one from hiding or from Load.
  if (Shown()) FWidth = FForm.SidePaneWidth();
  Settings.WriteInteger("Chart", "Shown", Shown() ? 1 : 0);
  Settings.WriteString("Chart", "Channels", FSettings.ChannelsText());
  Settings.WriteString("Chart", "Fixed", FSettings.FixedText());
  Settings.WriteInteger("Chart", "SpanMs", static_cast<int>(FSettings.SpanUs / 1000));
  Settings.WriteInteger("Chart", "WallClock", FSettings.WallClock ? 1 : 0);
  Settings.WriteInteger("Chart", "Width", FWidth);
}
