/*
 * Connects the command line to a message broker in both directions. For publishing, Check turns
 * the options into publisher settings, Start creates the publisher from them and waits briefly for
 * the connection, Attach hooks it to the session and the event hub, and Finish ends it and turns
 * its fault into an exit status; they are meant to run in that order and share the settings and
 * the publisher. For subscribing, RunSubscribe does the whole job in one call: it reads the
 * options, runs the subscriber into a station recorder until a stop request or a fault, then
 * reports.
 */
#include "StationPublishing.h"

#include <chrono>
#include <thread>

#include "ArgumentValues.h"
#include "ExitStatus.h"
#include "HostName.h"
#include "RotatingRecording.h"
#include "StopRequests.h"
#include "Subscriber.h"

#include <filesystem>

// The parser writes straight into the fields of Options, so that object must live until parsing is
// over. Each option but --publish is tied to it with needs, so giving one alone is a parse error
// and not a setting silently ignored.
void AddPublishOptions(CLI::App& Scan, TPublishCliOptions& Options) {
  CLI::Option* Url = Scan.add_option(
      "--publish", Options.Url,
      "Also publish the scans and events to a broker: mqtt://HOST[:PORT]/PREFIX or mqtts://... "
      "(the login from QUILLONSCAN_MQTT_USER and QUILLONSCAN_MQTT_PASSWORD or --credentials)");
  Scan.add_option("--station", Options.Station,
                  "With --publish, the station's name under PREFIX (default the host's name)")
      ->needs(Url);
  Scan.add_option("--credentials", Options.Credentials,
                  "With --publish, a file with the broker's user on line 1, the password on 2")
      ->needs(Url);
  Scan.add_option("--ca-file", Options.CaFile,
                  "With mqtts://, the CA that signed the broker's certificate (default the "
                  "system's)")
      ->needs(Url);
  Scan.add_option("--spool", Options.Spool,
                  "With --publish, a folder that keeps the batches the broker has not taken, "
                  "for this run and the next (default in memory)")
      ->needs(Url);
  Scan.add_option("--spool-size", Options.SpoolSize,
                  "The spool's bound, e.g. 64MB (default); batches past it are dropped")
      ->needs(Url);
  Scan.add_option("--batch", Options.Batch, "With --publish, scans per batch at most (default 50)")
      ->check(CLI::PositiveNumber)
      ->needs(Url);
  Scan.add_option("--batch-interval", Options.BatchInterval,
                  "With --publish, a batch goes after this long at most (default 100ms)")
      ->needs(Url);
}

// Stops at the first refusal, with the settings before it already stored, so after a false result
// the object is not fit for Start.
bool TStationPublishing::Check(const TPublishCliOptions& Options, std::string& Error) {
  const std::optional<TBrokerUrl> Url = ParseBrokerUrl(Options.Url, Error);
  if (!Url) {
    Error = "--publish: " + Error;
    return false;
  }
  FOptions.Url = *Url;
  FOptions.Station = Options.Station.empty() ? HostName() : Options.Station;
  // The station becomes one level of a topic, where '/' separates levels and '+' and '#' are
  // wildcards: "lab/1" is refused, "lab-1" passes. The test runs on the final name, so an
  // unsuitable or empty host name is refused as well.
  if (FOptions.Station.empty() || FOptions.Station.find_first_of("/+#") != std::string::npos) {
    Error = "--station: '" + FOptions.Station + "' cannot be a topic level (no '/', '+' or '#')";
    return false;
  }
  // A credentials file replaces the login from the environment entirely; the two are not merged.
  if (!Options.Credentials.empty()) {
    TCredentials Login;
    if (!ReadCredentialsFile(Options.Credentials, Login, Error)) {
      Error = "--credentials: " + Error;
      return false;
    }
    FOptions.Login = Login;
  } else {
    FOptions.Login = CredentialsFromEnvironment();
  }
  TRotation Size;
  // The size is read by the rotation parser, which also takes ages and row counts. Only a lone
  // size may pass, so "1h,64MB" is refused although it parses, and one message replaces whatever
  // the parser reported.
  if (!ParseRotation(Options.SpoolSize, Size, Error) || !Size.MaxBytes || Size.MaxAge ||
      Size.MaxRows) {
    Error = "--spool-size: \"" + Options.SpoolSize + "\" is not a size such as 64MB";
    return false;
  }
  FOptions.SpoolBytes = *Size.MaxBytes;
  std::chrono::microseconds Interval{};
  if (!ParseDuration(Options.BatchInterval, false, Interval, Error)) {
    Error = "--batch-interval: " + Error;
    return false;
  }
  FOptions.BatchInterval = std::chrono::duration_cast<std::chrono::milliseconds>(Interval);
  // The cast to milliseconds cuts fractions off: 1500 microseconds become 1 ms, and 500 become 0,
  // which is raised to 1 ms here so that the interval is not zero.
  if (FOptions.BatchInterval.count() == 0) FOptions.BatchInterval = std::chrono::milliseconds(1);
  FOptions.BatchScans = Options.Batch;
  FOptions.SpoolFolder = Options.Spool;
  FOptions.CaFile = Options.CaFile;
  // A warning does not refuse the options; the check still succeeds.
  if (const std::string Warning = ClearPasswordWarning(FOptions.Url, FOptions.Login);
      !Warning.empty())
    std::fprintf(stderr, "%s\n", Warning.c_str());
  return true;
}

int TStationPublishing::Start(std::vector<TRowColumn> Columns, std::string Meta, TEventSink& Raise,
                              std::string& Error) {
  // Columns and Meta have to be in the settings before the publisher is constructed from them on
  // the next lines.
  FOptions.Columns = std::move(Columns);
  FOptions.Meta = std::move(Meta);
  FPublisher = std::make_unique<TScanPublisher>(FOptions, &Raise);
  if (!FPublisher->Start(Error)) return esOutputRefused;
  // Waits at most five seconds, looking every 10 ms. A connection, a fault or any error text ends
  // the wait early, so an unreachable broker that reports an error does not hold the run for the
  // full time.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!FPublisher->Connected() && FPublisher->Fault() == TPublishFault::None &&
         FPublisher->LastError().empty() && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // With no Complain, Finish only translates the current fault and leaves the publisher running.
  // An error text or a timeout without a fault therefore still gives esOk, and the run goes on.
  const int Status = Finish(nullptr);
  if (Status != esOk) {
    // The publisher stays in place after a refusal, so a later Finish still finds it and its
    // fault.
    Error = "--publish: " + FPublisher->LastError();
    FPublisher->End();
  }
  return Status;
}

// Needs an earlier Start, as the publisher is null until then.
void TStationPublishing::Attach(TScanSession& Session, TEventHub& Events) {
  Session.Attach(*FPublisher);
  Events.Add(*FPublisher);
}

// Has two uses: with Complain it ends the publisher and reports, with null it only gives the
// status for the fault. Without a publisher the result is esOk, so a run that does not publish can
// call it too.
int TStationPublishing::Finish(void (*Complain)(const std::string&)) {
  if (!FPublisher) return esOk;
  const TPublishFault Fault = FPublisher->Fault();
  if (Complain != nullptr) {
    FPublisher->End();
    if (Fault != TPublishFault::None) Complain("--publish: " + FPublisher->LastError());
    // Both counts are read after End, so they describe the spool as the publisher left it. They
    // are only told; neither changes the exit status.
    if (const uint64_t Dropped = FPublisher->DroppedBatches(); Dropped > 0)
      Complain(std::to_string(Dropped) + " messages not published: the spool was full");
    if (const uint64_t Left = FPublisher->LeftInSpool(); Left > 0)
      Complain(std::to_string(Left) + " messages not yet published" +
               (FOptions.SpoolFolder.empty() ? std::string(", lost with the run")
                                             : ", kept in " + FOptions.SpoolFolder));
  }
  switch (Fault) {
    case TPublishFault::None:
      return esOk;
    case TPublishFault::LoginRefused:
      return esLoginRefused;
    case TPublishFault::TlsRefused:
      return esTlsRefused;
  }
  // Reached only by a fault that has no case above.
  return esUnexpected;
}

// As with the publish options, parsed values land in the caller's Options, which must outlive the
// parsing. The returned subcommand lets the caller see whether it was chosen.
CLI::App* AddSubscribeCommand(CLI::App& App, TSubscribeCliOptions& Options) {
  CLI::App* Subscribe = App.add_subcommand(
      "subscribe",
      "Record the scans every station publishes, each to a recording of its own, until stopped.");
  Subscribe
      ->add_option("URL", Options.Url,
                   "mqtt://HOST[:PORT]/PREFIX/+ or mqtts://...: the stations under PREFIX")
      ->required();
  Subscribe->add_option("-o,--output", Options.Output, "Folder: DIR/STATION/STATION.csv")
      ->required();
  Subscribe->add_option("-f,--format", Options.Format, "csv or jsonl (default csv)")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  Subscribe->add_option("--client-id", Options.ClientId,
                        "The broker's session to resume (default one derived from the folder)");
  Subscribe->add_option("--credentials", Options.Credentials,
                        "A file with the broker's user on line 1, the password on 2");
  Subscribe->add_option("--ca-file", Options.CaFile, "With mqtts://, the CA to trust");
  // Cut as scan --rotate cuts a station's own files.
  CLI::Option* Rotate =
      Subscribe
          ->add_option("--rotate", Options.Rotate,
                       "Start a new file of each station after an age, at a size or a count of "
                       "rows: 1h, 100MB, 50000rows, or 1h,100MB (DIR/STATION/"
                       "STATION-20261215T041200.123Z.csv...)")
          ->check(CLI::Validator(
              [](std::string& Text) {
                // The validator only tries the text: the parsed rotation is thrown away and
                // RunSubscribe parses the same text again. An empty string returned tells CLI11
                // that the value is accepted, any other is its error message.
                TRotation Unused;
                std::string Error;
                ParseRotation(Text, Unused, Error);
                return Error;
              },
              "AGE,SIZE"));
  Subscribe
      ->add_option("--max-files", Options.MaxFiles,
                   "With --rotate, remove each station's oldest files beyond this many")
      ->check(CLI::PositiveNumber)
      ->needs(Rotate);
  Subscribe->add_flag("--summary", Options.Summary,
                      "At the end, per station the scans written, heard again, held and "
                      "dropped, and the messages skipped");
  return Subscribe;
}

namespace {

// The stations coming and going, one line each on standard error.
class TStationLines final : public TEventSink {
 public:
  explicit TStationLines(void (*Complain)(const std::string&)) : FComplain(Complain) {}
  // Only the text is passed on; the event's time, scan index and kind are dropped.
  void Event(const TEvent& Event) override { FComplain(Event.Text); }

 private:
  void (*FComplain)(const std::string&);
};

}  // namespace

// Refuses bad arguments and an unusable folder before anything connects. After the subscriber
// returns, the recorder is ended first, then the figures are told, and the exit status is chosen
// last: a broker fault goes before a client that could not be made, and that before failed writes.
int RunSubscribe(const TSubscribeCliOptions& Options, void (*Complain)(const std::string&)) {
  std::string Url = Options.Url;
  if (Url.size() > 2 && Url.compare(Url.size() - 2, 2, "/+") == 0) Url.resize(Url.size() - 2);
  std::string Error;
  const std::optional<TBrokerUrl> Parsed = ParseBrokerUrl(Url, Error);
  if (!Parsed) {
    Complain("subscribe: " + Error);
    return esBadArgument;
  }
  TSubscribeOptions Client;
  Client.Url = *Parsed;
  Client.CaFile = Options.CaFile;
  // Deriving the identifier from the folder lets a later run with the same output resume the same
  // broker session without naming it.
  Client.ClientId = Options.ClientId.empty() ? ClientIdForFolder(Options.Output) : Options.ClientId;
  if (!Options.Credentials.empty()) {
    TCredentials Login;
    if (!ReadCredentialsFile(Options.Credentials, Login, Error)) {
      Complain("--credentials: " + Error);
      return esBadArgument;
    }
    Client.Login = Login;
  } else {
    Client.Login = CredentialsFromEnvironment();
  }
  if (const std::string Warning = ClearPasswordWarning(Client.Url, Client.Login); !Warning.empty())
    std::fprintf(stderr, "%s\n", Warning.c_str());
  std::error_code Ec;
  std::filesystem::create_directories(Options.Output, Ec);
  // create_directories also returns false for a folder that already exists, so its result says
  // little; what counts is whether a folder is there afterwards.
  if (!std::filesystem::is_directory(Options.Output)) {
    Complain(Options.Output + ": cannot make the folder");
    return esOutputRefused;
  }

  InstallStopRequests();
  // Declared before the recorder, which is given its address, so that it is destroyed after it.
  TStationLines Lines(Complain);
  TStationRecorderOptions Recording;
  Recording.Folder = Options.Output;
  Recording.Format = Options.Format == "jsonl" ? rfJsonLines : rfCsv;
  if (!Options.Rotate.empty()) {
    TRotation Rotation;
    ParseRotation(Options.Rotate, Rotation, Error);  // checked as the options were read
    Rotation.MaxFiles = Options.MaxFiles;
    Recording.Rotation = Rotation;
  }
  TStationRecorder Recorder(
      std::move(Recording), [Complain](const std::string& Text) { Complain(Text); }, &Lines);
  const TPublishFault Fault = RunSubscriber(
      Client, Recorder, [] { return StopRequest() != srNone; }, Error);
  // Every file complete and synced before the figures are told.
  Recorder.End();
  if (Options.Summary)
    for (const auto& [Station, Counts] : Recorder.Stations())
      Complain(Station + ": " + std::to_string(Counts.Written) + " scans written, " +
               std::to_string(Counts.Again) + " heard again, " + std::to_string(Counts.Events) +
               " events written, " + std::to_string(Counts.EventsAgain) + " heard again, " +
               std::to_string(Counts.Malformed) + " messages skipped, " +
               std::to_string(Counts.Held) + " scans held, " + std::to_string(Counts.Dropped) +
               " dropped");
  // The totals are also told without --summary once a message was skipped, so skipped messages do
  // not go unnoticed.
  if (Options.Summary || Recorder.Malformed() > 0)
    Complain(std::to_string(Recorder.ScansWritten()) + " scans written, " +
             std::to_string(Recorder.ScansAgain()) + " heard again, " +
             std::to_string(Recorder.Malformed()) + " messages skipped");
  switch (Fault) {
    case TPublishFault::LoginRefused:
      Complain("subscribe: " + Error);
      return esLoginRefused;
    case TPublishFault::TlsRefused:
      Complain("subscribe: " + Error);
      return esTlsRefused;
    case TPublishFault::None:
      break;
  }
  // No fault but a reason: the client was never made, so nothing was heard.
  if (!Error.empty()) {
    Complain("subscribe: " + Error);
    return esOutputRefused;
  }
  if (Recorder.Failed() > 0) return esWriteFailed;
  // It ends only when asked: a stop is its clean end.
  return esOk;
}
