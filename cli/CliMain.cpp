// quillonscan-cli: the board's status, scans recorded as CSV or JSON Lines, or a recording's
// figures, from a shell. The same acquisition as the window, and no GUI library.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Acquisition.h"
#include "Alarms.h"
#include "ArgumentValues.h"
#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "CliSystem.h"
#include "ExitStatus.h"
#include "LibraryBinding.h"
#include "OutputFile.h"
#include "PathText.h"
#include "ProgressLine.h"
#include "Recorder.h"
#include "RecordingMeta.h"
#include "RecordingSink.h"
#include "RecordingStatistics.h"
#include "RotatingRecording.h"
#include "RowFormat.h"
#include "RunEventLog.h"
#include "RunSummary.h"
#include "ScanSession.h"
#include "StopRequests.h"
#include "Summary.h"
#include "SystemFile.h"
#include "TableColumns.h"
#include "TableFile.h"
#include "TriggerSink.h"
#ifdef QSCAN_PUBLISH
#include "StationPublishing.h"
#endif

namespace {

constexpr char ProgramName[] = "quillonscan-cli";

// Triggered recording (--trigger): a file of its own for each trigger, named by its time beside
// -o FILE (or --trigger-output FILE), beginning with the scans of the pre-trigger time.
struct TTriggerOptions {
  std::string Trigger;
  std::string Until;
  std::string Pre;
  std::string Post;
  uint64_t PostScans = 0;
  std::string Holdoff;
  bool Rearm = false;
  std::string Output;  // --trigger-output: the triggered files beside the run's recording
  CLI::Option* PostScansOption = nullptr;
};

struct TScanOptions {
  uint64_t Count = 1;
  std::string Duration;
  std::string Interval;
  std::string Channels = "0-127";
  std::string Format = "csv";
  std::string Output = "-";
  bool Append = false;
  bool Force = false;
  bool Raw = false;
  bool KeepGoing = false;
  std::string Table;
  bool Volts = false;
  std::string Summary;
  bool Alarms = false;  // --alarms
  std::string Rotate;   // empty: one file
  unsigned MaxFiles = 0;
  TTriggerOptions Trigger;
#ifdef QSCAN_PUBLISH
  TPublishCliOptions Publish;
#endif
};

void Complain(const std::string& Text) {
  std::fprintf(stderr, "%s: %s\n", ProgramName, Text.c_str());
}

// A CLI11 check from one of the recorder's parsers: the error phrase, or nothing.
template <class TParse>
CLI::Validator Checked(const char* Name, TParse Parse) {
  return CLI::Validator(
      [Parse](std::string& Text) {
        std::string Error;
        Parse(Text, Error);
        return Error;
      },
      Name);
}

std::chrono::microseconds DurationOf(const std::string& Text, bool AllowZero) {
  std::chrono::microseconds Duration{0};
  std::string Error;
  ParseDuration(Text, AllowZero, Duration, Error);
  return Duration;
}

int RunStatus() {
  TScanSession Session(TAcquisition::Open());
  const TBringUpResult& BringUp = Session.BringUp();
  std::printf("%s\n", BringUp.StatusText.c_str());
  std::fflush(stdout);
  Session.Shutdown();
  return ExitStatusOf(BringUp.Failure);
}

// Scan failures and progress on standard error; stop requests from the signals or the console.
class TCliEvents final : public TRecordEvents {
 public:
  TCliEvents(TProgressLine& Progress, const TRecordTarget& Recording)
      : FProgress(Progress), FRecording(Recording) {}

  bool StopRequested() override { return StopRequest() != srNone; }
  void ScanFailed(uint64_t ScanIndex, const std::string& StatusText) override {
    FProgress.Clear();
    std::fprintf(stderr, "%s: scan %llu: %s\n", ProgramName,
                 static_cast<unsigned long long>(ScanIndex), StatusText.c_str());
  }
  void Progress(const TScanTally& Tally) override {
    // Asked after every scan: without a line to show, not even the clock is read.
    if (FProgress.Enabled())
      FProgress.Show(Tally, FRecording.RowsQueued(), std::chrono::steady_clock::now());
  }

 private:
  TProgressLine& FProgress;
  const TRecordTarget& FRecording;
};

bool SummaryNameAllowed(const std::string& Path) {
  std::string Extension = PathText(PathFromText(Path).extension());
  for (char& Character : Extension)
    if (Character >= 'A' && Character <= 'Z') Character = static_cast<char>(Character - 'A' + 'a');
  return Extension == ".csv" || Extension == ".json";
}

// The figures for a person at a terminal: one line per recorded channel.
void PrintFigures(const std::vector<TSummaryRow>& Rows) {
  const auto Number = [](double Value) {
    return std::isnan(Value) ? std::string("-") : FormatGeneral(Value, ".");
  };
  for (const TSummaryRow& Row : Rows) {
    const TStatsFigures& F = Row.Figures;
    const std::string Unit = Row.Unit.empty() ? "" : " " + Row.Unit;
    std::fprintf(stderr, "%s: %s: %llu readings, min %s, max %s, mean %s, sd %s%s\n", ProgramName,
                 Row.Name.c_str(), static_cast<unsigned long long>(F.Count), Number(F.Min).c_str(),
                 Number(F.Max).c_str(), Number(F.Mean).c_str(), Number(F.SampleStdDev).c_str(),
                 Unit.c_str());
  }
}

// Each alarm raised and cleared a line on standard error: on a terminal, or wherever it goes
// with --alarms. The lines share the terminal with the progress line, both written on the main
// thread that runs the session.
class TAlarmLines final : public TEventSink {
 public:
  explicit TAlarmLines(TProgressLine& Progress) : FProgress(Progress) {}

  void Event(const TEvent& Event) override {
    const char* What = Event.Kind == TEventKind::AlarmRaised    ? "raised"
                       : Event.Kind == TEventKind::AlarmCleared ? "cleared"
                                                                : nullptr;
    if (What == nullptr) return;
    FProgress.Clear();
    std::fprintf(stderr, "%s: alarm %s: %s\n", ProgramName, What, Event.Text.c_str());
  }

 private:
  TProgressLine& FProgress;
};

void AddAlarmOptions(CLI::App& Scan, TScanOptions& Options) {
  Scan.add_flag("--alarms", Options.Alarms,
                "Print each alarm raised and cleared on standard error, also when it is not a "
                "terminal");
}

void AddTriggerOptions(CLI::App* Scan, TTriggerOptions& Options) {
  const auto Duration = [](const std::string& Text, std::string& Error) {
    std::chrono::microseconds Unused{};
    ParseDuration(Text, true, Unused, Error);
  };
  const std::string Group = "Triggered recording";
  CLI::Option* Trigger =
      Scan->add_option("--trigger", Options.Trigger,
                       "Record only around crossings: 'Inlet > 150 or Inlet < 10', 'alarm'; "
                       "each to a file of its own named by its time beside -o FILE")
          ->group(Group);
  Scan->add_option("--pre", Options.Pre, "Begin each file this long before its trigger, e.g. 10s")
      ->check(Checked("DURATION", Duration))
      ->needs(Trigger)
      ->group(Group);
  Scan->add_option("--post", Options.Post, "End each file this long after its trigger, e.g. 60s")
      ->check(Checked("DURATION", Duration))
      ->needs(Trigger)
      ->group(Group);
  Options.PostScansOption =
      Scan->add_option("--post-scans", Options.PostScans,
                       "End each file this many successful scans after its trigger")
          ->needs(Trigger)
          ->group(Group);
  Scan->add_option("--until", Options.Until, "End each file when this condition crosses")
      ->needs(Trigger)
      ->group(Group);
  Scan->add_option("--holdoff", Options.Holdoff,
                   "After a file ends, fire no trigger for this long, e.g. 5s")
      ->check(Checked("DURATION", Duration))
      ->needs(Trigger)
      ->group(Group);
  Scan->add_flag("--rearm", Options.Rearm, "Arm again after the hold-off (default: one file)")
      ->needs(Trigger)
      ->group(Group);
  Scan->add_option("--trigger-output", Options.Output,
                   "Name the triggered files after this one, and record every scan to -o as "
                   "without --trigger (needed with --rotate)")
      ->needs(Trigger)
      ->group(Group);
}

// The trigger's files and crossings on standard error, one line each.
class TTriggerLines final : public TEventSink {
 public:
  explicit TTriggerLines(TProgressLine& Progress) : FProgress(Progress) {}

  void Event(const TEvent& Event) override {
    std::string Line = "scan " + std::to_string(Event.Scan) + ": ";
    if (Event.Kind == TEventKind::Triggered)
      Line += "triggered by " + Event.Text +
              (Event.Value ? " (" + FormatGeneral(*Event.Value, ".") + ")" : "");
    else if (Event.Kind == TEventKind::RecordingStarted)
      Line += "recording " + Event.Text;
    else
      Line += "recorded " + Event.Text;
    FProgress.Clear();
    Complain(Line);
  }

 private:
  TProgressLine& FProgress;
};

// An `alarm` term of the trigger fires on each alarm raised.
class TAlarmTrigger final : public TEventSink {
 public:
  explicit TAlarmTrigger(TTriggerSink& Trigger) : FTrigger(Trigger) {}
  void Event(const TEvent& Event) override {
    if (Event.Kind == TEventKind::AlarmRaised) FTrigger.AlarmRaised();
  }

 private:
  TTriggerSink& FTrigger;
};

// The run's recording and the triggered files beside it (--trigger-output), as one target:
// each scan to both, the run stopped when either fails.
class TBothTargets final : public TRecordTarget {
 public:
  TBothTargets(TRecordTarget& Recording, TTriggerSink& Trigger)
      : FRecording(Recording), FTrigger(Trigger) {}

  void Begin(uint64_t NextIndex) override {
    FRecording.Begin(NextIndex);
    FTrigger.Begin(NextIndex);
  }
  void Scan(const TScanFrame& Frame) override {
    FRecording.Scan(Frame);
    FTrigger.Scan(Frame);
  }
  void End() override {
    FRecording.End();
    FTrigger.End();
  }
  bool Failed() const override { return FRecording.Failed() || FTrigger.Failed(); }
  bool Completed() const override { return FRecording.Completed() && FTrigger.Completed(); }
  std::string ErrorText() const override {
    return FRecording.Failed() ? FRecording.ErrorText() : FTrigger.ErrorText();
  }
  uint64_t RowsQueued() const override { return FRecording.RowsQueued(); }
  uint64_t RowsWritten() const override { return FRecording.RowsWritten(); }

 private:
  TRecordTarget& FRecording;
  TTriggerSink& FTrigger;
};

// What the scan records into, chosen from the options: one file or standard output, files cut
// by --rotate, files around each --trigger, or a recording with triggered files beside it.
struct TScanOutputs {
  std::unique_ptr<TRecordingSink> Plain;
  std::unique_ptr<TRotatingRecordingSink> Rotated;
  std::unique_ptr<TTriggerSink> Trigger;
  std::unique_ptr<TBothTargets> Both;
  TEventLog PlainLog;  // the plain file's event log
  bool PlainLogged = false;

  TRecordTarget& Target() {
    if (Both) return *Both;
    if (Plain) return *Plain;
    if (Rotated) return *Rotated;
    return *Trigger;
  }
  // Why events were lost, if any were.
  std::string EventsLostText() {
    std::string Text;
    const auto Add = [&Text](uint64_t Lost, const std::string& Why) {
      if (Lost == 0) return;
      Text += (Text.empty() ? "" : "; ") + Why + " (" + std::to_string(Lost) + " events lost)";
    };
    if (PlainLogged) Add(PlainLog.Dropped(), PlainLog.ErrorText());
    if (Rotated) Add(Rotated->EventsLost(), Rotated->EventLogError());
    if (Trigger) Add(Trigger->EventsLost(), Trigger->EventLogError());
    return Text;
  }
};

// Whether two names on the command line are one file ("run.csv" and "./run.csv"), as far as
// the folders that exist can tell.
bool SameFileName(const std::string& A, const std::string& B) {
  std::error_code Ignored;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(PathFromText(A), Ignored),
                                           Ignored) ==
         std::filesystem::weakly_canonical(std::filesystem::absolute(PathFromText(B), Ignored),
                                           Ignored);
}

// The trigger's plan from its options, checked against the table before the board is touched;
// false after saying why not.
bool TriggerPlanOf(const TTriggerOptions& Trigger, const TChannelTable& Table,
                   const TRecordPlan& Plan, TTriggerPlan& TriggerPlan, std::string& Error) {
  if (!ParseCondition(Trigger.Trigger, Table, TriggerPlan.Trigger, Error)) {
    Error = "--trigger: " + Error;
    return false;
  }
  if (!Trigger.Until.empty()) {
    TriggerPlan.Until.emplace();
    if (!ParseCondition(Trigger.Until, Table, *TriggerPlan.Until, Error)) {
      Error = "--until: " + Error;
      return false;
    }
  }
  if (Trigger.Post.empty() && Trigger.PostScansOption->count() == 0 && Trigger.Until.empty()) {
    Error = "--trigger needs --post, --post-scans or --until to end each file";
    return false;
  }
  if (!Trigger.Pre.empty()) TriggerPlan.Pre = DurationOf(Trigger.Pre, true);
  if (!Trigger.Post.empty()) TriggerPlan.Post = DurationOf(Trigger.Post, true);
  if (Trigger.PostScansOption->count() > 0) TriggerPlan.PostScans = Trigger.PostScans;
  if (!Trigger.Holdoff.empty()) TriggerPlan.Holdoff = DurationOf(Trigger.Holdoff, true);
  TriggerPlan.Rearm = Trigger.Rearm;
  TriggerPlan.Interval = Plan.Interval;
  return true;
}

int RunScan(const TScanOptions& Options, bool CountGiven, const TConsoleSession& Console) {
  std::string Error;
  const auto Refuse = [](const std::string& Text) {
    Complain(Text + " (see " + std::string(ProgramName) + " --help)");
    return esBadArgument;
  };
  // The table and the channels it names are read before the board is touched.
  TChannelTable Table;
  if (!Options.Table.empty() && !ReadTableFile(Options.Table, Table, Error)) {
    Complain(Error);
    return esBadArgument;
  }
  std::vector<int> Channels;
  if (!ParseChannels(Options.Channels, Channels, Error,
                     [&Table](std::string_view Name) { return Table.Find(Name); }))
    return Refuse("--channels: " + Error);
  if (!Options.Summary.empty() && !SummaryNameAllowed(Options.Summary))
    return Refuse("--summary: " + Options.Summary + " must end in .csv or .json");
  TTableColumns Columns = ColumnsOf(Table, Channels, Options.Volts);
#ifdef QSCAN_PUBLISH
  // Published in the columns' units whatever --raw makes of the rows.
  TStationPublishing Publishing;
  const std::vector<TRowColumn> PublishColumns = Columns.Rows;
  if (Publishing.Wanted(Options.Publish) && !Publishing.Check(Options.Publish, Error))
    return Refuse(Error);
#endif
  const std::vector<TColumnMeta>& ColumnMeta = Columns.Meta;
  const TRowFormatter Formatter(std::move(Columns.Rows),
                                Options.Format == "jsonl" ? rfJsonLines : rfCsv, Options.Raw);
  TRecordPlan Plan;
  Plan.Count = Options.Count;
  if (!Options.Duration.empty()) {
    Plan.Duration = DurationOf(Options.Duration, false);
    if (!CountGiven) Plan.Count = 0;  // the duration alone decides
  }
  if (!Options.Interval.empty()) Plan.Interval = DurationOf(Options.Interval, true);
  Plan.KeepGoing = Options.KeepGoing;

  // Which files the run makes: -o's alone, cut by --rotate, or around each --trigger; with
  // --trigger-output the triggered files go there and -o records the whole run.
  const TTriggerOptions& Trigger = Options.Trigger;
  const bool Triggered = !Trigger.Trigger.empty();
  const bool TriggerBeside = Triggered && !Trigger.Output.empty();
  const bool Whole = !Triggered || TriggerBeside;  // -o takes every scan
  const bool Rotated = !Options.Rotate.empty();
  TTriggerPlan TriggerPlan;
  if (Triggered) {
    if (!TriggerPlanOf(Trigger, Table, Plan, TriggerPlan, Error)) return Refuse(Error);
    if (!TriggerBeside && Options.Output == "-")
      return Refuse("--trigger needs -o FILE: each trigger is recorded to a file of its own");
    if (!TriggerBeside && Options.Append)
      return Refuse("--trigger cannot --append: each trigger starts a new file");
    if (!TriggerBeside && Rotated)
      return Refuse(
          "--trigger writes a file of its own for each trigger; with --rotate, name "
          "them with --trigger-output FILE");
    if (TriggerBeside && SameFileName(Trigger.Output, Options.Output))
      return Refuse("--trigger-output must name other files than -o");
  }
  if (Rotated && Options.Output == "-")
    return Refuse(
        "--rotate needs a file to name the files after (-o run.csv), not standard "
        "output");
  if (Rotated && Options.Append)
    return Refuse("--rotate starts new files; it cannot --append to one");
  const std::string TriggerPath = TriggerBeside ? Trigger.Output : Options.Output;

  const bool PlainFile = Whole && !Rotated && Options.Output != "-";
  const TOutputMode Mode = Options.Force ? omReplace : Options.Append ? omAppend : omCreateNew;
  // Refused before the board is touched, where that can be known beforehand.
  if (PlainFile) {
    const TOutputRefusal Refusal =
        TOutputFile::Check(Options.Output, Mode, Formatter.FileStart(), Error);
    if (Refusal != orNone) {
      Complain(Error + (Refusal == orExists ? " (--force replaces it, --append adds to it)" : ""));
      return esOutputRefused;
    }
    if (Mode == omAppend && TSystemFile::Exists(Options.Output) &&
        !MetaAllowsAppend(Options.Output, ColumnMeta, Error)) {
      Complain(Error);
      return esOutputRefused;
    }
  }

  InstallStopRequests();
  TSessionClock& Clock = StopRequestClock();
  TScanSession Session(TAcquisition::Open(), Clock);
  const TBringUpResult& BringUp = Session.BringUp();
  if (BringUp.Failure != bfNone) {
    std::fprintf(stderr, "%s\n", BringUp.StatusText.c_str());
    Session.Shutdown();
    return ExitStatusOf(BringUp.Failure);
  }
  const auto Fail = [&Session](const std::string& Text) {
    Complain(Text);
    Session.Shutdown();
    return esOutputRefused;
  };
  const std::string Library = PathText(OwnDeviceLibraryPath());
  const auto MetaAt = [&](std::chrono::system_clock::time_point Started) {
    return RecordingMetaOf(std::string(ProgramName) + " " + QSCAN_VERSION, BringUp, Library,
                           Plan.Interval.count() > 0 ? std::optional(Plan.Interval) : std::nullopt,
                           Started, Formatter.Format(), ColumnMeta);
  };

  // Every event of the run (its start and stop, failed scans, alarms) goes to the hub, and from
  // it to the lines on standard error and to the event logs of the files being written.
  TEventHub Events;
  TProgressLine Progress(stderr, Options.Output != "-" && Console.ProgressTerminal(), Plan.Count);
  TAlarmLines AlarmLines(Progress);
  if (Options.Alarms || Console.ProgressTerminal()) Events.Add(AlarmLines);
  TTriggerLines TriggerLines(Progress);

  TScanOutputs Outputs;
  if (Whole && Rotated) {
    TRotation Rotation;
    ParseRotation(Options.Rotate, Rotation, Error);  // checked as the options were read
    Rotation.MaxFiles = Options.MaxFiles;
    Outputs.Rotated =
        std::make_unique<TRotatingRecordingSink>(Formatter, Options.Output, Rotation, MetaAt);
    if (!Outputs.Rotated->Start(Clock.UtcNow())) return Fail(Outputs.Rotated->ErrorText());
    Outputs.Rotated->SetWaitForRoom([] { return StopRequest() == srNone; });
    Events.Add(*Outputs.Rotated);
  } else if (Whole) {
    // Rows added to a file that has some keep its description as it is.
    std::error_code SizeError;
    const bool Continuing =
        PlainFile && Mode == omAppend &&
        std::filesystem::file_size(PathFromText(Options.Output), SizeError) > 0 && !SizeError;
    auto Output = std::make_unique<TOutputFile>();
    if (PlainFile) {
      if (const TOutputRefusal Refusal = Output->Open(Options.Output, Mode, Formatter.Header(),
                                                      Formatter.FileStart(), Clock.Now());
          Refusal != orNone)
        return Fail(Output->ErrorText() +
                    (Refusal == orExists ? " (--force replaces it, --append adds to it)" : ""));
    } else {
      Output->OpenStandardOutput(Formatter.Header(), Clock.Now());
    }
    // What the header cannot say goes beside the file, before its first row; a file appended
    // to keeps the sidecar it has. A device or a pipe has neither sidecar nor event log.
    if (PlainFile && !Continuing) {
      TRecordingMeta Meta = MetaAt(Clock.UtcNow());
      Meta.Events = EventLogNameFor(Options.Output);
      if (!WriteMeta(Options.Output, Meta, Error)) return Fail(Error);
    }
    if (PlainFile && !TSystemFile::NotRegular(Options.Output)) {
      if (!Outputs.PlainLog.Open(EventLogPathFor(Options.Output), Mode == omAppend))
        return Fail(Outputs.PlainLog.ErrorText());
      Outputs.PlainLogged = true;
      Events.Add(Outputs.PlainLog);
    }
    Outputs.Plain = std::make_unique<TRecordingSink>(Formatter);
    // The rows are made beside the scans, so back to back the board sets the pace.
    Outputs.Plain->FormatAside(TRowPipeline::ThreadsForThisMachine());
    Outputs.Plain->Start(std::move(Output), nullptr);
    // A reader slower than the scans holds the run up, as a blocking write would; a stop
    // request ends the wait.
    Outputs.Plain->Writer().SetWaitForRoom([] { return StopRequest() == srNone; });
  }
  if (Triggered) {
    TTriggerOutput Output;
    Output.Path = TriggerPath;
    Output.Mode = Options.Force ? omReplace : omCreateNew;
    Output.Meta = MetaAt(Clock.UtcNow());
    Outputs.Trigger = std::make_unique<TTriggerSink>(std::move(TriggerPlan), Formatter,
                                                     std::move(Output), &TriggerLines);
    Events.Add(*Outputs.Trigger);
  }
  if (Outputs.Trigger && (Outputs.Plain || Outputs.Rotated))
    Outputs.Both = std::make_unique<TBothTargets>(
        Outputs.Plain ? static_cast<TRecordTarget&>(*Outputs.Plain) : *Outputs.Rotated,
        *Outputs.Trigger);
  TRecordTarget& Recording = Outputs.Target();

  // The sinks see each scan in the order attached: the alarms raise before the trigger weighs
  // the same scan, so an `alarm` term fires on the scan that raised it.
  TRunEventLog RunLog(Clock, Events, Whole ? Options.Output : std::string());
  Session.Attach(RunLog);
  // Only --summary shows the figures: without it no scan waits for them.
  TChannelStatistics Statistics;
  if (!Options.Summary.empty()) Session.Attach(Statistics);
#ifdef QSCAN_PUBLISH
  // Before the alarms: an event a scan raises is published after the batch that holds it.
  if (Publishing.Wanted(Options.Publish)) {
    if (const int Status =
            Publishing.Start(PublishColumns, MetaText(MetaAt(Clock.UtcNow())), Events, Error);
        Status != esOk) {
      Complain(Error);
      Session.Shutdown();
      return Status;
    }
    Publishing.Attach(Session, Events);
  }
#endif
  std::optional<TAlarms> Alarms;
  if (Table.HasLimits()) {
    Alarms.emplace(Table, Events);
    Session.Attach(*Alarms);
  }
  std::optional<TAlarmTrigger> AlarmTrigger;
  if (Outputs.Trigger) {
    AlarmTrigger.emplace(*Outputs.Trigger);
    Events.Add(*AlarmTrigger);
  }
  RunLog.Started(Plan.Interval);
  TCliEvents RunEvents(Progress, Recording);
  const TRecordEnd End = Record(Session, Recording, Plan, RunEvents);
  Progress.Clear();
  RunLog.Stopped(End, Recording.RowsWritten());
  Session.Shutdown();  // the last call to the board
#ifdef QSCAN_PUBLISH
  const int PublishStatus = Publishing.Finish(Complain);
#endif
  // Every log closed before its losses are told: a failure on closing counts too. Events lost
  // fail the run, as rows lost do.
  if (Outputs.PlainLogged) Outputs.PlainLog.Close();
  if (Outputs.Rotated) Outputs.Rotated->CloseEventLog();
  const std::string Lost = Outputs.EventsLostText();
  if (!Lost.empty()) Complain(Lost);

  // The recorded channels' figures, in the units of their columns, however the run ended.
  std::vector<TSummaryRow> SummaryRows;
  for (const TColumnMeta& Column : ColumnMeta)
    SummaryRows.push_back({Column.Channel, Column.Name, Column.Unit,
                           Statistics.Channel(Column.Channel).InUnit(Column.Scale, Column.Offset)});
  bool SummaryWritten = true;
  if (!Options.Summary.empty() && !WriteSummary(Options.Summary, SummaryRows, Error)) {
    Complain(Error);
    SummaryWritten = false;
  }
  if (!Options.Summary.empty() && Console.ProgressTerminal()) PrintFigures(SummaryRows);

  const auto Summary = [&](std::string_view Reason) {
    ReportRun({ProgramName, Reason, Session.Tally(), Recording.RowsWritten(), std::nullopt});
  };
  switch (End) {
    case reDone:
      Summary("");
#ifdef QSCAN_PUBLISH
      if (PublishStatus != esOk) return PublishStatus;
#endif
      return SummaryWritten && Lost.empty() ? esOk : esWriteFailed;
    case reStopped:
      Summary(StopRequest() == srInterrupt ? "interrupted" : "terminated");
      return StopRequest() == srInterrupt ? esInterrupted : esTerminated;
    case reScansFailed:
      Summary("stopped after failed scans in a row");
      return esScansFailed;
    case reWriteFailed:
      // A reader that stops reading early ends the run as other tools do: quietly.
      if (Outputs.Plain && !Outputs.Trigger && Outputs.Plain->Writer().ReaderGone()) return esOk;
      Complain(Recording.ErrorText());
      Summary("");
      return esWriteFailed;
    case reNoBoard:
      break;
  }
  return esUnexpected;
}

// Each column's figures of a recording, as --summary writes them, on standard output; what was
// left out of the file on standard error. The board is not touched.
int RunStats(const std::string& Path, bool Json) {
  const TRecordingFigures Figures = RecordingStatistics(Path);
  if (!Figures.Error.empty()) {
    Complain(Figures.Error);
    return esBadArgument;
  }
  const std::string Text = Json ? SummaryJson(Figures.Rows) : SummaryCsv(Figures.Rows);
  // Written as bytes: the same LF line ends on every system.
  TSystemFile Out;
  Out.OpenStandardOutput();
  std::size_t Done = 0;
  const bool Written = Out.Write(Text.data(), Text.size(), Done);
  for (std::size_t Start = 0; Start < Figures.Note.size();) {
    const std::size_t End = std::min(Figures.Note.find('\n', Start), Figures.Note.size());
    Complain(Figures.Note.substr(Start, End - Start));
    Start = End + 1;
  }
  if (!Written) {
    if (ErrorMeansReaderGone(Out.Error())) return esOk;
    Complain("standard output: " + SystemErrorText(Out.Error()));
    return esWriteFailed;
  }
  return esOk;
}

// One line naming the fault, never CLI11's multi-line form.
std::string OneLine(std::string Text) {
  for (char& Character : Text)
    if (Character == '\n') Character = ' ';
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  return Text;
}

// The scan's options from a file (--config): CLI11's own reader, keys named as the long options
// (count = 0, interval = "1s", output = "lab1.csv"), for a service that has no command line to
// edit. An option on the command line wins over the file's; a key the scan does not know is an
// error, so a misspelt option never passes as a run with its default. CLI11 reads a file only
// for the top of the command line, so the option lives there, reached from the scan, and the
// file's keys outside any section are taken as the scan's.
class TScanConfig final : public CLI::ConfigTOML {
 public:
  std::vector<CLI::ConfigItem> from_config(std::istream& Input) const override {
    std::vector<CLI::ConfigItem> Items = CLI::ConfigTOML::from_config(Input);
    for (CLI::ConfigItem& Item : Items)
      if (Item.parents.empty()) Item.parents.emplace_back("scan");
    return Items;
  }
};

CLI::Option* AddConfigOption(CLI::App& App, CLI::App& Scan) {
  App.config_formatter(std::make_shared<TScanConfig>());
  App.allow_config_extras(CLI::config_extras_mode::error);
  Scan.fallthrough();
  Scan.footer(
      "--config FILE reads these options from a file, one key = value a line, each key a long "
      "option without its dashes (count = 0, interval = \"1s\", keep-going = true); options "
      "given here win.");
  return App.set_config("--config", "",
                        "scan: read its options from this file (key = value, the long option "
                        "names); options on the command line win");
}

// CLI11's words for a file at fault, in ours: the file named, and what is wrong with it.
std::optional<std::string> ConfigFaultText(const CLI::Error& Error, const CLI::Option& Config) {
  const std::string File = Config.empty() ? std::string() : Config.as<std::string>();
  const std::string Text = Error.what();
  if (dynamic_cast<const CLI::FileError*>(&Error) != nullptr)
    return "--config " + File + ": cannot be read (no such file, or not a readable file)";
  if (dynamic_cast<const CLI::ConfigError*>(&Error) == nullptr) return std::nullopt;
  constexpr std::string_view Unknown = "INI was not able to parse ";
  if (Text.starts_with(Unknown)) {
    std::string Key = Text.substr(Unknown.size());
    if (Key.starts_with("scan.")) Key.erase(0, 5);
    if (Key.ends_with(".++"))
      return "--config " + File + ": [" + Key.substr(0, Key.size() - 3) +
             "] is not read (the scan's options go before any section)";
    return "--config " + File + ": " + Key +
           " is not an option of scan (keys are the long option names, as in count = 10)";
  }
  return "--config " + File + ": " + OneLine(Text);
}

int Run(const std::vector<std::string>& Arguments, const TConsoleSession& Console) {
  CLI::App App(
      "Reads a QUILLON board from the command line: its status, or scans recorded as "
      "CSV or JSON Lines; and a recording's figures.",
      ProgramName);
  App.set_version_flag("--version", std::string(ProgramName) + " " + QSCAN_VERSION);
  App.require_subcommand(1);
  // The same options everywhere: on Windows CLI11 would also take "/name", and a path.
  App.allow_windows_style_options(false);

  App.add_subcommand("status",
                     "Bring the board up as the window does, print the status line, release it.");

  CLI::App* Scan = App.add_subcommand("scan", "Record scans, one row each.");
  TScanOptions Options;
  CLI::Option* Count =
      Scan->add_option("-n,--count", Options.Count,
                       "Scans to make, 0 for no limit (default 1; no limit with --duration)")
          ->check(Checked("N", [](const std::string& Text, std::string& Error) {
            uint64_t Unused = 0;
            const auto [End, Code] =
                std::from_chars(Text.data(), Text.data() + Text.size(), Unused);
            if (Text.empty() || Code != std::errc() || End != Text.data() + Text.size())
              Error = "\"" + Text + "\" is not a whole number of scans, 0 or more";
          }));
  Scan->add_option("-d,--duration", Options.Duration,
                   "Stop starting scans after this long, e.g. 90s, 2h")
      ->check(Checked("DURATION", [](const std::string& Text, std::string& Error) {
        std::chrono::microseconds Unused{};
        ParseDuration(Text, false, Unused, Error);
      }));
  Scan->add_option("-i,--interval", Options.Interval,
                   "Start a scan every so long, e.g. 100ms (default back to back)")
      ->check(Checked("DURATION", [](const std::string& Text, std::string& Error) {
        std::chrono::microseconds Unused{};
        ParseDuration(Text, true, Unused, Error);
      }));
  Scan->add_option("-c,--channels", Options.Channels,
                   "Channels to record, e.g. 0-7,64,100-127 or names from --table (default all)")
      ->check(Checked("CHANNELS", [](const std::string& Text, std::string& Error) {
        // Numbers and ranges here; names once the table is read.
        std::string Numbers;
        bool Any = false;
        for (std::size_t Start = 0; Start <= Text.size();) {
          const std::size_t Comma = std::min(Text.find(',', Start), Text.size());
          const std::string Item = Text.substr(Start, Comma - Start);
          if (Item.find_first_not_of("0123456789-") == std::string::npos) {
            Numbers += (Any ? "," : "") + Item;
            Any = true;
          }
          Start = Comma + 1;
        }
        std::vector<int> Unused;
        if (Any) ParseChannels(Numbers, Unused, Error);
      }));
  Scan->add_option("--table", Options.Table,
                   "Channel table (CSV): names, units, scaling and limits of the channels");
  Scan->add_flag("--volts", Options.Volts, "Write volts whatever the channel table says");
  Scan->add_option("--summary", Options.Summary,
                   "At the end, each recorded channel's figures to this .csv or .json file");
  Scan->add_option("-f,--format", Options.Format, "csv or jsonl (default csv)")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  CLI::Option* Output =
      Scan->add_option("-o,--output", Options.Output, "File to write (default standard output)");
  CLI::Option* Append =
      Scan->add_flag("--append", Options.Append, "Add to an existing file with the same channels");
  CLI::Option* Force = Scan->add_flag("--force", Options.Force, "Replace an existing file");
  Append->excludes(Force)->needs(Output);
  Force->needs(Output);
  Scan->add_flag("--raw", Options.Raw,
                 "Write each reading's full value instead of its thousandths");
  Scan->add_flag("--keep-going", Options.KeepGoing,
                 "Do not stop after three failed scans in a row");
  AddAlarmOptions(*Scan, Options);
  AddTriggerOptions(Scan, Options.Trigger);
#ifdef QSCAN_PUBLISH
  AddPublishOptions(*Scan, Options.Publish);
#endif
  // Long runs: the recording cut into files named by their start.
  CLI::Option* Rotate =
      Scan->add_option("--rotate", Options.Rotate,
                       "Start a new file after an age or at a size: 1h, 15min, 100MB, or 1h,100MB "
                       "(-o run.csv writes run-20261215T041200.123Z.csv...)")
          ->check(Checked("AGE,SIZE", [](const std::string& Text, std::string& Error) {
            TRotation Unused;
            ParseRotation(Text, Unused, Error);
          }));
  Scan->add_option("--max-files", Options.MaxFiles,
                   "With --rotate, remove the oldest files beyond this many")
      ->check(CLI::PositiveNumber)
      ->needs(Rotate);

  CLI::App* Stats = App.add_subcommand(
      "stats", "Each column's figures of a recording, in its unit, as --summary writes them.");
  std::string StatsFile;
  bool StatsJson = false;
  Stats->add_option("FILE", StatsFile, "A recording, CSV or JSON Lines, with its sidecar if any")
      ->required();
  Stats->add_flag("--json", StatsJson, "JSON instead of CSV, as a .json summary");
  const CLI::Option* Config = AddConfigOption(App, *Scan);
#ifdef QSCAN_PUBLISH
  TSubscribeCliOptions SubscribeOptions;
  CLI::App* Subscribe = AddSubscribeCommand(App, SubscribeOptions);
  const bool SubscribeKnown = Arguments.size() > 1 && Arguments[1] == "subscribe";
#else
  const bool SubscribeKnown = false;
#endif

  // CLI11 would only say that a command is missing.
  if (Arguments.size() > 1 && !Arguments[1].starts_with('-') && Arguments[1] != "status" &&
      Arguments[1] != "scan" && Arguments[1] != "stats" && !SubscribeKnown) {
    Complain(Arguments[1] + " is not a command (status, scan or stats) (see " + ProgramName +
             " --help)");
    return esBadArgument;
  }
  std::vector<const char*> Pointers;
  for (const std::string& Argument : Arguments) Pointers.push_back(Argument.c_str());
  try {
    App.parse(static_cast<int>(Pointers.size()), Pointers.data());
  } catch (const CLI::ParseError& Error) {
    if (const std::optional<std::string> Fault = ConfigFaultText(Error, *Config)) {
      Complain(*Fault + " (see " + ProgramName + " scan --help)");
      return esBadArgument;
    }
    if (Error.get_exit_code() == 0) return App.exit(Error);
    Complain(OneLine(Error.what()) + " (see " + ProgramName + " --help)");
    return esBadArgument;
  }

  if (Config->count() > 0 && !Scan->parsed()) {
    Complain("--config is read by scan only (see " + std::string(ProgramName) + " --help)");
    return esBadArgument;
  }
  std::setlocale(LC_ALL, "");  // system messages in the user's language; rows never follow it
  if (Scan->parsed()) return RunScan(Options, Count->count() > 0, Console);
  if (Stats->parsed()) return RunStats(StatsFile, StatsJson);
#ifdef QSCAN_PUBLISH
  if (Subscribe->parsed()) return RunSubscribe(SubscribeOptions, Complain);
#endif
  return RunStatus();
}

}  // namespace

int main(int argc, char** argv) {
  const TConsoleSession Console;
  try {
    return Run(Utf8Arguments(argc, argv), Console);
  } catch (const std::exception& Error) {
    Complain(Error.what());
    return esUnexpected;
  }
}
