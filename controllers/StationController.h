#pragma once
// A remote station shown from the broker in the live source's place (File > Connect to
// station...): its rows, chart and figures as it publishes them, and its state on the status
// bar. The playback's controller is the one home of what is shown: connecting puts the
// station there (a recording open closes, live scanning waits), and its close path lets the
// station go again. The broker's client queues what it hears on its own thread; a timer on the
// window's thread applies it, so the source is read on that thread alone. What the dialog asks
// is kept in the settings ([Station]), never a password.

#include <functional>
#include <memory>
#include <string>

#include "RemoteSource.h"
#include "StationClient.h"

class TForm;
class TGridDialog;
class TIniFile;
class TPlaybackController;
class TTimer;

struct TStationSettings {
  std::string Url;  // mqtt[s]://HOST[:PORT]/PREFIX
  std::string Station;
  std::string CredentialsFile;  // empty: QUILLONSCAN_MQTT_USER and _PASSWORD, if set
  std::string CaFile;
  bool operator==(const TStationSettings&) const = default;
};

// The dialog's rows, for a fault to point at.
enum TStationField { sfUrl, sfStation, sfCredentials, sfCa, StationFieldCount };

class TStationController {
 public:
  TStationController(TForm& Form, TPlaybackController& Shown);
  ~TStationController();
  TStationController(const TStationController&) = delete;
  TStationController& operator=(const TStationController&) = delete;

  // The dialog, filled from the settings; connects on Connect, staying open with the reason
  // while the fields are at fault.
  void Choose();
  // Connects to the station and shows it; false with Error and the field at fault, nothing
  // changed. The password is asked (AskPassword) when the login names a user without one.
  bool Connect(const TStationSettings& Settings, std::string& Error, TStationField& Field);
  // Back to what was shown before, through the playback's close path.
  void Close();

  // The station shown, or null.
  const TRemoteSource* Remote() const;
  // Takes what the client heard now, as the timer does.
  void Drain();

  const TStationSettings& Settings() const { return FSettings; }
  void Load(const TIniFile& Ini);
  void Save(TIniFile& Ini) const;

  // Asks for the password of User at Host: false when none is given. The window's asks with
  // its typing hidden; tests put their own here.
  std::function<bool(const std::string& User, const std::string& Host, std::string& Password)>
      AskPassword;
  // The station's scans or state changed: Rows when its latest readings did.
  std::function<void(bool Rows)> OnChanged;

  // The dialog while it is open, for tests; null otherwise.
  TGridDialog* Dialog() const { return FDialog; }
  // Presses its Connect button as a click would.
  void ConnectClick();

 private:
  struct TConnection;
  void Release(const TConnection* Connection);

  TForm& FForm;
  TPlaybackController& FShown;
  TTimer* FTimer;  // owned by the form
  TStationSettings FSettings;
  std::unique_ptr<TConnection> FConnection;
  TGridDialog* FDialog = nullptr;
};
