/*
 * Turns typed trigger settings into a plan, arms it as a sink on the scan session, and words its
 * state for the status bar. Arming checks the texts field by field, lets go of an earlier trigger
 * and attaches a new sink that writes the files. A trigger is armed exactly while the sink exists,
 * so disarming detaches it, takes its list of files and destroys it, in that order. A check after
 * the scans disarms a trigger that is done or has failed. The settings last typed are kept apart
 * from the armed sink.
 */
#include "TriggerController.h"

#include "ArgumentValues.h"
#include "ChannelTable.h"
#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "PathText.h"
#include "RecordDialogs.h"
#include "RecordingMeta.h"
#include "TableColumns.h"

#include <charconv>

namespace {

// Takes out spaces inside the text too, so "1 500" counts as "1500" and "10 s" as "10s"; tabs
// stay.
std::string Compact(std::string Text) {
  std::erase(Text, ' ');
  return Text;
}

// Blank text returns early, since substr from npos would throw. For " hit.csv " the first
// character kept is at 1 and the last at 7, a length of 7 - 1 + 1 = 7.
std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// An empty text is none; otherwise a duration, zero allowed, as the command line reads it.
bool OptionalDuration(const std::string& Text, std::optional<std::chrono::microseconds>& Value,
                      std::string& Error) {
  const std::string Typed = Compact(Text);
  // Cleared before anything can return, as TriggerPlanOf passes one variable for Pre and then
  // Holdoff: an empty Holdoff must not inherit the Pre time.
  Value.reset();
  if (Typed.empty()) return true;
  std::chrono::microseconds Duration{0};
  if (!ParseDuration(Typed, true, Duration, Error)) {
    Error = "\"" + Text + "\": " + Error;
    return false;
  }
  Value = Duration;
  return true;
}

// Whole seconds, rounded up so the last second left still shows as one.
std::string SecondsText(std::chrono::steady_clock::duration Left) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(Left).count()) + " s";
}

std::vector<int> AllChannels() {
  std::vector<int> Channels(ChannelCount);
  for (int C = 0; C < ChannelCount; ++C) Channels[static_cast<std::size_t>(C)] = C;
  return Channels;
}

}  // namespace

// Checks the fields one after another and stops at the first fault. Plan is written in the last
// step, so a refusal leaves the caller's plan as it was.
bool TriggerPlanOf(const TTriggerSettings& Settings, const TChannelTable& Table,
                   std::chrono::microseconds Interval, TTriggerPlan& Plan, TTriggerFault& Fault) {
  const auto Refuse = [&Fault](TTriggerField Field, std::string Text) {
    Fault = {Field, std::move(Text)};
    return false;
  };
  TTriggerPlan Made;
  std::string Error;
  if (Trimmed(Settings.Condition).empty())
    return Refuse(tfCondition, "a condition is needed, e.g. Inlet > 150");
  if (!ParseCondition(Settings.Condition, Table, Made.Trigger, Error))
    return Refuse(tfCondition, Error);
  if (!Trimmed(Settings.Until).empty()) {
    // The optional needs a value first, as ParseCondition fills it in place.
    Made.Until.emplace();
    if (!ParseCondition(Settings.Until, Table, *Made.Until, Error)) return Refuse(tfUntil, Error);
  }
  std::optional<std::chrono::microseconds> Duration;
  if (!OptionalDuration(Settings.Pre, Duration, Error)) return Refuse(tfPre, Error);
  Made.Pre = Duration.value_or(std::chrono::microseconds(0));
  if (!OptionalDuration(Settings.Post, Made.Post, Error)) return Refuse(tfPost, Error);
  if (const std::string Scans = Compact(Settings.PostScans); !Scans.empty()) {
    uint64_t Count = 0;
    // Accepts digits only: "500x" stops before the end, "-5" is invalid and a number beyond 64
    // bits is out of range, so all three are refused. "0" passes as a count.
    const auto Result = std::from_chars(Scans.data(), Scans.data() + Scans.size(), Count);
    if (Result.ec != std::errc() || Result.ptr != Scans.data() + Scans.size())
      return Refuse(tfPostScans, "\"" + Settings.PostScans + "\" is not a count of scans");
    Made.PostScans = Count;
  }
  // Presence decides here, not size: a typed zero counts as an end, an empty field does not.
  if (!Made.Post && !Made.PostScans && !Made.Until)
    return Refuse(tfPost, "each file needs an end: a time, a count of scans or a stop condition");
  if (!OptionalDuration(Settings.Holdoff, Duration, Error)) return Refuse(tfHoldoff, Error);
  Made.Holdoff = Duration.value_or(std::chrono::microseconds(0));
  if (Trimmed(Settings.File).empty())
    return Refuse(tfFile, "a file is needed to name the files after, e.g. hit.csv");
  Made.Rearm = Settings.Rearm;
  Made.Interval = Interval;
  Plan = std::move(Made);
  return true;
}

TTriggerController::TTriggerController(TForm& Form, TScanSession& Session, TSessionClock& Clock,
                                       std::string Program, std::filesystem::path Library,
                                       TEventSink& Events)
    : FForm(Form),
      FSession(Session),
      FClock(Clock),
      FProgram(std::move(Program)),
      FLibrary(std::move(Library)),
      FEvents(Events) {}

TTriggerController::~TTriggerController() {
  // The sink has to leave the session before its memory goes. Disarm is not called, so OnChanged
  // stays quiet during destruction.
  if (FSink) FSession.Detach(*FSink);
}

bool TTriggerController::Arm(const TTriggerSettings& Settings, const TChannelTable& Table,
                             TTriggerFault& Fault) {
  FSettings = Settings;
  TTriggerPlan Plan;
  const auto Interval = std::chrono::duration_cast<std::chrono::microseconds>(FSession.Interval());
  // Checked before Disarm, so refused settings leave an earlier trigger armed, though FSettings
  // already holds the new texts.
  if (!TriggerPlanOf(Settings, Table, Interval, Plan, Fault)) return false;
  Disarm();
  TTableColumns Columns = ColumnsOf(Table, AllChannels(), false);
  TTriggerOutput Output;
  Output.Path = Trimmed(Settings.File);
  Output.Mode = omCreateNew;
  // The interval goes into the metadata while a run is going; without a run it is left out, though
  // the plan gets it either way.
  Output.Meta = RecordingMetaOf(FProgram, FSession.BringUp(), PathText(FLibrary),
                                FSession.Running() ? std::optional(Interval) : std::nullopt,
                                FClock.UtcNow(), Settings.Format, Columns.Meta);
  FSink = std::make_unique<TTriggerSink>(
      std::move(Plan), TRowFormatter(std::move(Columns.Rows), Settings.Format, false),
      std::move(Output), &FEvents);
  FFiles.clear();
  FRearm = Settings.Rearm;
  // Attached last, once the file list and re-arm flag belong to the new sink.
  FSession.Attach(*FSink);
  Changed();
  return true;
}

void TTriggerController::Disarm() {
  if (!FSink) return;
  FSession.Detach(*FSink);  // completes a file being recorded
  // Read after Detach, so the file it completed is in the list, and before reset destroys the
  // sink.
  FFiles = FSink->Files();
  FSink.reset();
  Changed();
}

void TTriggerController::CheckFiles() {
  if (!FSink) return;
  if (FSink->Failed()) {
    // Taken before Disarm, which destroys the sink.
    const std::string Error = FSink->ErrorText();
    Disarm();
    ShowMessageBox(&FForm, "Trigger stopped", Error, mtError);
    return;
  }
  // Not armed again, a hold-off that is over leaves nothing to wait for: the sink would say
  // so only at the next scan.
  const TTriggerState State = FSink->State(FClock.Now());
  if (State.Phase == tpDone ||
      (State.Phase == tpHoldoff && !FRearm && State.TimeLeft && State.TimeLeft->count() <= 0))
    Disarm();
}

std::string TTriggerController::PanelText() const {
  if (!FSink) return {};
  const TTriggerState State = FSink->State(FClock.Now());
  switch (State.Phase) {
    case tpArmed:
      return "Trigger: Armed";
    case tpRecording: {
      std::string Text = "Trigger: Recording " + PathText(PathFromText(State.File).filename());
      if (State.TimeLeft)
        Text += ", " + SecondsText(*State.TimeLeft) + " left";
      else if (State.ScansLeft)
        Text += ", " + std::to_string(*State.ScansLeft) + " scans left";
      return Text;
    }
    case tpHoldoff:
      return "Trigger: Hold-off" +
             (State.TimeLeft ? " " + SecondsText(*State.TimeLeft) : std::string());
    case tpDone:
      break;
  }
  return {};
}

void TTriggerController::Edit(const TChannelTable& Table) {
  TTriggerDialog Dialog(*this, Table);
  Dialog.Execute(&FForm);
}

// An absent key gives an empty text, and a format other than "jsonl" gives CSV. Texts are not
// checked here; Arm does that.
void TTriggerController::Load(const TIniFile& Settings) {
  const auto Read = [&Settings](const char* Name) {
    return Settings.ReadString("Trigger", Name, "");
  };
  FSettings.Condition = Read("Condition");
  FSettings.Pre = Read("Pre");
  FSettings.Post = Read("Post");
  FSettings.PostScans = Read("PostScans");
  FSettings.Until = Read("Until");
  FSettings.Holdoff = Read("Holdoff");
  FSettings.Rearm = Settings.ReadInteger("Trigger", "Rearm", 0) != 0;
  FSettings.File = Read("File");
  FSettings.Format = Read("Format") == "jsonl" ? rfJsonLines : rfCsv;
}

void TTriggerController::Save(TIniFile& Settings) const {
  Settings.WriteString("Trigger", "Condition", FSettings.Condition);
  Settings.WriteString("Trigger", "Pre", FSettings.Pre);
  Settings.WriteString("Trigger", "Post", FSettings.Post);
  Settings.WriteString("Trigger", "PostScans", FSettings.PostScans);
  Settings.WriteString("Trigger", "Until", FSettings.Until);
  Settings.WriteString("Trigger", "Holdoff", FSettings.Holdoff);
  Settings.WriteInteger("Trigger", "Rearm", FSettings.Rearm ? 1 : 0);
  Settings.WriteString("Trigger", "File", FSettings.File);
  Settings.WriteString("Trigger", "Format", FSettings.Format == rfJsonLines ? "jsonl" : "csv");
}
