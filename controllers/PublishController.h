#pragma once
// Publishing from the window: the choices of File > Publish... (kept with the settings, section
// [Publish], never the password, never started at start), the publisher they make, and what the
// status bar says of it. The publisher hears the session's scans and the window's events as the
// command line's does: meta, state, scans and events; its own thread talks to the broker, so
// neither the session nor the window ever waits on the network.
//
// The controller's scan sink is attached to the session for the controller's whole life, from
// before the alarms are: a scan that raises an alarm is in the batch before the alarm's event.

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Event.h"
#include "Publisher.h"
#include "ScanSession.h"

class TChannelTable;
class TForm;
class TIniFile;
class TTimer;

// The dialog's rows, in order.
enum TPublishField {
  pfUrl,
  pfStation,
  pfUser,
  pfCredentials,
  pfCaFile,
  pfSpool,
  pfSpoolSize,
  pfBatch,
  pfBatchInterval,
  PublishFieldCount
};

// As typed, the texts the command line's --publish options take.
struct TPublishSettings {
  std::string Url;          // mqtt://HOST[:PORT]/PREFIX or mqtts://...
  std::string Station;      // empty: the host's name
  std::string User;         // without a credentials file: its password is asked for
  std::string Credentials;  // a file: the user, then the password
  std::string CaFile;       // mqtts: the CA to trust; empty: the system's
  std::string Spool;        // a folder; empty: in memory
  std::string SpoolSize = "64MB";
  std::string Batch = "50";
  std::string BatchInterval = "100ms";

  bool operator==(const TPublishSettings&) const = default;
};

// Why settings do not make a publisher: the field at fault and what is wrong with it.
struct TPublishSettingsFault {
  TPublishField Field = pfUrl;
  std::string Text;
};

// The publisher's options from Settings, all but the login, the columns and the meta; false with
// the fault otherwise.
bool PublishOptionsOf(const TPublishSettings& Settings, TPublishOptions& Options,
                      TPublishSettingsFault& Fault);

class TPublishController {
 public:
  // Program and Library go to the meta; the publisher's own events (batches lost to a full
  // spool) go to Raise, which should lead back to Events().
  TPublishController(TForm& Form, TScanSession& Session, TSessionClock& Clock, std::string Program,
                     std::filesystem::path Library, TEventSink* Raise = nullptr);
  // Stops publishing and waits for the publisher's goodbye.
  ~TPublishController();
  TPublishController(const TPublishController&) = delete;
  TPublishController& operator=(const TPublishController&) = delete;

  // Publishes with Settings (kept, started or not) and Table's columns; false with the fault,
  // nothing started. Asks for the password of a user without a credentials file, once a session.
  bool Start(const TPublishSettings& Settings, const TChannelTable& Table,
             TPublishSettingsFault& Fault);
  // Seals what is open and lets the publisher go; its goodbye to the broker is said on a thread
  // of its own, so this never waits.
  void Stop();
  bool Publishing() const { return FPublisher != nullptr; }
  // The table changed, or a run started at its interval: the meta again, and the scans from the
  // next one on in the table's columns.
  void MetaChanged(const TChannelTable& Table);
  // File > Publish...: the dialog, offering the last settings.
  void Edit(const TChannelTable& Table);

  // The window's events, from any thread: published while publishing, dropped otherwise.
  TEventSink& Events() { return FLink; }

  // The status bar's words: "Publishing: connected", "Publishing: spooling 1,234 scans",
  // "Publishing: refused: <reason>"; empty while not publishing.
  std::string PanelText() const;
  // The warning the last start gave for a password sent in the clear; empty for none.
  const std::string& Warning() const { return FWarning; }
  const TPublishSettings& Settings() const { return FSettings; }
  // The publisher while publishing, else null.
  const TScanPublisher* Publisher() const { return FPublisher.get(); }

  void Load(const TIniFile& Settings);
  void Save(TIniFile& Settings) const;

  // Asks for User's password; false when the user declines. The default asks in a dialog whose
  // field echoes nothing.
  std::function<bool(const std::string& User, std::string& Password)> AskPassword;
  // Started, stopped, or what the status bar says changed: for the status bar and the menu.
  std::function<void()> OnChanged;

 private:
  // The session's scans and the window's events, handed to the publisher while there is one.
  class TLink final : public TScanSink, public TEventSink {
   public:
    void Set(std::shared_ptr<TScanPublisher> Publisher);
    void Scan(const TScanFrame& Frame) override;
    void Event(const TEvent& Event) override;

   private:
    std::shared_ptr<TScanPublisher> Current() const;
    mutable std::mutex FMutex;
    std::shared_ptr<TScanPublisher> FPublisher;
  };

  std::string MetaOf(const TChannelTable& Table, std::vector<TRowColumn>& Columns) const;
  void Poll();
  void Retire();
  void ForgetRefusedPassword();
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  TForm& FForm;
  TScanSession& FSession;
  TSessionClock& FClock;
  std::string FProgram;
  std::filesystem::path FLibrary;
  TEventSink* FRaise;
  TPublishSettings FSettings;
  TLink FLink;
  std::shared_ptr<TScanPublisher> FPublisher;
  std::unique_ptr<TTimer> FTimer;  // the status bar's words, read while publishing
  std::string FShown;
  std::string FWarning;
  // Asked once a session, kept in memory only, forgotten once the broker refuses it.
  std::optional<std::string> FPassword;
  std::string FPasswordUser;
  std::list<std::thread> FEnding;  // each says a publisher's goodbye
};
