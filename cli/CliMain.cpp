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
#include "RowFormat.h"
#include "RunSummary.h"
#include "ScanSession.h"
#include "StopRequests.h"
#include "Summary.h"
#include "SystemFile.h"
#include "TableColumns.h"
#include "TableFile.h"

namespace {

constexpr char ProgramName[] = "quillonscan-cli";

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
  TCliEvents(TProgressLine& Progress, const TRecordingSink& Recording)
      : FProgress(Progress), FRecording(Recording) {}

  bool StopRequested() override { return StopRequest() != srNone; }
  void ScanFailed(uint64_t ScanIndex, const std::string& StatusText) override {
    FProgress.Clear();
    std::fprintf(stderr, "%s: scan %llu: %s\n", ProgramName,
                 static_cast<unsigned long long>(ScanIndex), StatusText.c_str());
  }
  void Progress(const TScanTally& Tally) override {
    FProgress.Show(Tally, FRecording.RowsQueued(), std::chrono::steady_clock::now());
  }

 private:
  TProgressLine& FProgress;
  const TRecordingSink& FRecording;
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

int RunScan(const TScanOptions& Options, bool CountGiven, const TConsoleSession& Console) {
  std::string Error;
  // The table and the channels it names are read before the board is touched.
  TChannelTable Table;
  if (!Options.Table.empty() && !ReadTableFile(Options.Table, Table, Error)) {
    Complain(Error);
    return esBadArgument;
  }
  std::vector<int> Channels;
  if (!ParseChannels(Options.Channels, Channels, Error,
                     [&Table](std::string_view Name) { return Table.Find(Name); })) {
    Complain("--channels: " + Error + " (see " + std::string(ProgramName) + " --help)");
    return esBadArgument;
  }
  if (!Options.Summary.empty() && !SummaryNameAllowed(Options.Summary)) {
    Complain("--summary: " + Options.Summary + " must end in .csv or .json (see " +
             std::string(ProgramName) + " --help)");
    return esBadArgument;
  }
  TTableColumns Columns = ColumnsOf(Table, Channels, Options.Volts);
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

  const bool ToFile = Options.Output != "-";
  const TOutputMode Mode = Options.Force ? omReplace : Options.Append ? omAppend : omCreateNew;
  // Refused before the board is touched, where that can be known beforehand.
  if (ToFile) {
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

  // Rows added to a file that has some keep its description as it is.
  std::error_code SizeError;
  const bool Continuing = ToFile && Mode == omAppend &&
                          std::filesystem::file_size(PathFromText(Options.Output), SizeError) > 0 &&
                          !SizeError;
  auto Output = std::make_unique<TOutputFile>();
  if (ToFile) {
    if (const TOutputRefusal Refusal = Output->Open(Options.Output, Mode, Formatter.Header(),
                                                    Formatter.FileStart(), Clock.Now());
        Refusal != orNone) {
      Complain(Output->ErrorText() +
               (Refusal == orExists ? " (--force replaces it, --append adds to it)" : ""));
      Session.Shutdown();
      return esOutputRefused;
    }
  } else {
    Output->OpenStandardOutput(Formatter.Header(), Clock.Now());
  }

  // What the header cannot say goes beside the file, before its first row; a file appended to
  // keeps the sidecar it has.
  if (ToFile && !Continuing) {
    const TRecordingMeta Meta = RecordingMetaOf(
        std::string(ProgramName) + " " + QSCAN_VERSION, BringUp, PathText(OwnDeviceLibraryPath()),
        Plan.Interval.count() > 0 ? std::optional(Plan.Interval) : std::nullopt, Clock.UtcNow(),
        Formatter.Format(), ColumnMeta);
    if (!WriteMeta(Options.Output, Meta, Error)) {
      Complain(Error);
      Session.Shutdown();
      return esOutputRefused;
    }
  }

  TRecordingSink Recording(Formatter);
  Recording.Start(std::move(Output), nullptr);
  // A reader slower than the scans holds the run up, as a blocking write would; a stop request
  // ends the wait.
  Recording.Writer().SetWaitForRoom([] { return StopRequest() == srNone; });
  TProgressLine Progress(stderr, ToFile && Console.ProgressTerminal(), Plan.Count);
  TCliEvents Events(Progress, Recording);
  TChannelStatistics Statistics;
  Session.Attach(Statistics);
  const TRecordEnd End = Record(Session, Recording, Plan, Events);
  Progress.Clear();
  Session.Shutdown();  // the last call to the board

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

  const TRecordingWriter& Writer = Recording.Writer();
  const auto Summary = [&](std::string_view Reason) {
    ReportRun({ProgramName, Reason, Session.Tally(), Writer.RowsWritten(), std::nullopt});
  };
  switch (End) {
    case reDone:
      Summary("");
      return SummaryWritten ? esOk : esWriteFailed;
    case reStopped:
      Summary(StopRequest() == srInterrupt ? "interrupted" : "terminated");
      return StopRequest() == srInterrupt ? esInterrupted : esTerminated;
    case reScansFailed:
      Summary("stopped after failed scans in a row");
      return esScansFailed;
    case reWriteFailed:
      // A reader that stops reading early ends the run as other tools do: quietly.
      if (Writer.ReaderGone()) return esOk;
      Complain(Writer.ErrorText());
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

  CLI::App* Stats = App.add_subcommand(
      "stats", "Each column's figures of a recording, in its unit, as --summary writes them.");
  std::string StatsFile;
  bool StatsJson = false;
  Stats->add_option("FILE", StatsFile, "A recording, CSV or JSON Lines, with its sidecar if any")
      ->required();
  Stats->add_flag("--json", StatsJson, "JSON instead of CSV, as a .json summary");
  const CLI::Option* Config = AddConfigOption(App, *Scan);

  // CLI11 would only say that a command is missing.
  if (Arguments.size() > 1 && !Arguments[1].starts_with('-') && Arguments[1] != "status" &&
      Arguments[1] != "scan" && Arguments[1] != "stats") {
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
