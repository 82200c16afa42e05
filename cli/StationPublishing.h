#pragma once
// scan --publish: the run's scans and events to a broker as well, beside what -o records. The
// options, the login (never from the command line), and the publisher attached to the run.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Event.h"
#include "Publisher.h"
#include "ScanSession.h"

struct TPublishCliOptions {
  std::string Url;
  std::string Station;      // empty: the host's name
  std::string Credentials;  // a file: the user, then the password
  std::string CaFile;
  std::string Spool;  // empty: in memory
  std::string SpoolSize = "64MB";
  std::size_t Batch = 50;
  std::string BatchInterval = "100ms";
};

void AddPublishOptions(CLI::App& Scan, TPublishCliOptions& Options);

class TStationPublishing {
 public:
  bool Wanted(const TPublishCliOptions& Options) const { return !Options.Url.empty(); }
  // What can be refused before the board is touched: the URL, the login, the sizes. Prints
  // the warning for a password in the clear. False with Error (a bad argument).
  bool Check(const TPublishCliOptions& Options, std::string& Error);
  // Starts the publisher and waits briefly for its first connection: a refused login or
  // certificate ends the run before it scans, with its exit status; a broker that is away does
  // not (the spool keeps the scans). 0 when started, else the status, with Error.
  int Start(std::vector<TRowColumn> Columns, std::string Meta, TEventSink& Raise,
            std::string& Error);
  void Attach(TScanSession& Session, TEventHub& Events);
  // After the session's end: the status for a fault the publisher met (0 for none), the lost
  // and spooled batches told on standard error through Complain.
  int Finish(void (*Complain)(const std::string&));

 private:
  TPublishOptions FOptions;
  std::unique_ptr<TScanPublisher> FPublisher;
};

// subscribe URL -o DIR: the central recorder, until SIGINT or SIGTERM.
struct TSubscribeCliOptions {
  std::string Url;  // mqtt://HOST/PREFIX/+
  std::string Output;
  std::string Format = "csv";
  std::string ClientId;
  std::string Credentials;
  std::string CaFile;
  std::string Rotate;  // empty: one file for each of a station's runs
  unsigned MaxFiles = 0;
  bool Summary = false;
};

CLI::App* AddSubscribeCommand(CLI::App& App, TSubscribeCliOptions& Options);
int RunSubscribe(const TSubscribeCliOptions& Options, void (*Complain)(const std::string&));
