/*
 * Checks the settings for a remote station, starts a broker client for it and puts its source on
 * show in the playback controller. The client's callbacks only fill a queue; the timer drains it
 * on the window's thread, applies the messages to the source and tells the chart and the window
 * what changed. A connection lives from a successful Connect until the playback calls the release
 * function it was given, or until another connection replaces it. Drain and Close act only while
 * the playback still shows this source.
 */
#include "StationController.h"

#include <filesystem>

#include "BrokerUrl.h"
#include "Credentials.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Grids.h"
#include "IniFiles.h"
#include "PasswordQuery.h"
#include "PathText.h"
#include "PlaybackController.h"

namespace {

enum { ColSetting, ColValue };

// Indexed by TStationField, which also numbers the dialog's rows, so a new field needs its text at
// the same position here.
const char* const Rows[StationFieldCount] = {
    "Broker (mqtt[s]://HOST[:PORT]/PREFIX)",
    "Station",
    "Credentials file (user, password; empty: none)",
    "CA file (mqtts; empty: the system's)",
};

// A station's scans come at its own rate; the window takes them this often.
constexpr int DrainMs = 100;

// For two spaces, "a b" and a tab, First is 2 and the last kept character is at 4, so 3 characters
// are taken. A text of blanks alone returns early, as substr would throw on npos.
std::string Trimmed(const std::string& Text) {
  const std::size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

}  // namespace

// Client is declared last and so destroyed first, while the queue its callbacks write to still
// exists. Those callbacks hold the address of this object, so it must stay where it was allocated.
struct TStationController::TConnection {
  TRemoteQueue Queue;
  TRemoteSource Source;
  std::unique_ptr<TStationClient> Client;
  explicit TConnection(const std::string& Station) : Source(Station) {}
};

TStationController::TStationController(TForm& Form, TPlaybackController& Shown)
    : FForm(Form), FShown(Shown), FTimer(new TTimer(&Form)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(DrainMs);
  FTimer->OnTimer = [this](TObject*) { Drain(); };
  AskPassword = [this](const std::string& User, const std::string& Host, std::string& Password) {
    return PasswordQuery(&FForm, "Connect to station", "Password of " + User + " at " + Host + ":",
                         Password);
  };
}

TStationController::~TStationController() {
  // The client's thread ends before its queue goes.
  if (FConnection) FConnection->Client->Stop();
}

// A connection alone is not enough: null as well when the playback shows something else.
const TRemoteSource* TStationController::Remote() const {
  return FConnection && FShown.Other() == &FConnection->Source ? &FConnection->Source : nullptr;
}

// The fields are checked before the password is asked for, so nobody types one only to be told of
// a wrong path. Until the client has started, FSettings, FConnection and what is shown stay as
// they were.
bool TStationController::Connect(const TStationSettings& Given, std::string& Error,
                                 TStationField& Field) {
  TStationSettings Settings = Given;
  for (std::string* Text :
       {&Settings.Url, &Settings.Station, &Settings.CredentialsFile, &Settings.CaFile})
    *Text = Trimmed(*Text);
  TStationClientOptions Options;
  const std::optional<TBrokerUrl> Url = ParseBrokerUrl(Settings.Url, Error);
  if (!Url) {
    Field = sfUrl;
    return false;
  }
  Options.Url = *Url;
  Options.Station = Settings.Station;
  // In MQTT '+' and '#' are wildcards and '/' parts the levels, so "lab/1" would be two levels and
  // "+" would match every station.
  if (Settings.Station.empty() || Settings.Station.find_first_of("+#/") != std::string::npos) {
    Field = sfStation;
    Error = Settings.Station.empty()
                ? "no station named"
                : Settings.Station + ": a station is one topic level, with no '+', '#' or '/'";
    return false;
  }
  // A file named here is the only source: if it cannot be read the connect fails, and the
  // environment is not tried instead.
  if (!Settings.CredentialsFile.empty()) {
    TCredentials Login;
    if (!ReadCredentialsFile(Settings.CredentialsFile, Login, Error)) {
      Field = sfCredentials;
      return false;
    }
    Options.Login = Login;
  } else {
    Options.Login = CredentialsFromEnvironment();
  }
  if (!Settings.CaFile.empty()) {
    std::error_code Code;
    // The overload with an error code does not throw, so a path that cannot be examined is
    // reported like a missing file.
    if (!std::filesystem::is_regular_file(PathFromText(Settings.CaFile), Code)) {
      Field = sfCa;
      Error = Settings.CaFile + ": no such file";
      return false;
    }
    Options.CaFile = Settings.CaFile;
  }
  // An empty answer counts as none given. The password goes into the client's options only, not
  // into the settings that are saved.
  if (Options.Login && Options.Login->Password.empty()) {
    std::string Password;
    if (!AskPassword || !AskPassword(Options.Login->User, Url->Host, Password) ||
        Password.empty()) {
      Field = sfCredentials;
      Error = "no password given for " + Options.Login->User;
      return false;
    }
    Options.Login->Password = std::move(Password);
  }

  // Copied because Options is moved into the client below, and the warning at the end still needs
  // the login.
  const std::optional<TCredentials> Login = Options.Login;
  auto Connection = std::make_unique<TConnection>(Settings.Station);
  TConnection* Raw = Connection.get();
  // The client's thread only queues; the timer applies.
  Connection->Client = std::make_unique<TStationClient>(
      std::move(Options),
      [Raw](std::string_view Kind, std::string_view Payload) { Raw->Queue.Message(Kind, Payload); },
      [Raw](TLinkState State, TPublishFault Fault, const std::string& Why) {
        Raw->Queue.Link(State, Fault, Why);
      });
  // On failure the new connection goes with its local, and a station already shown carries on.
  if (!Connection->Client->Start(Error)) {
    Field = sfStation;
    return false;
  }
  FSettings = Settings;
  // A station shown before goes once the chart has left it, at the end of this call.
  const std::unique_ptr<TConnection> Before = std::move(FConnection);
  // Set before ShowOther, so if the playback releases the former station during that call, Release
  // sees a different address and leaves the new one alone.
  FConnection = std::move(Connection);
  FShown.ShowOther(FConnection->Source, [this, Raw] { Release(Raw); });
  if (Before) Before->Client->Stop();
  FTimer->SetEnabled(true);
  if (OnChanged) OnChanged(true);
  if (const std::string Warning = ClearPasswordWarning(*Url, Login); !Warning.empty())
    ShowMessageBox(&FForm, "Connect to station", Warning, mtWarning);
  return true;
}

// Called by the playback with the connection it was given, which may have been replaced since. The
// client is stopped before the reset, so its thread no longer writes to the queue being destroyed.
void TStationController::Release(const TConnection* Connection) {
  if (FConnection.get() != Connection) return;
  FTimer->SetEnabled(false);
  FConnection->Client->Stop();
  FConnection.reset();
}

// Does not touch the connection itself; the playback's closing leads to Release.
void TStationController::Close() {
  if (Remote()) FShown.Close();
}

// A changed table or new scans call OnChanged(true), a change of state alone OnChanged(false), and
// no change makes no call. The chart is told first, and only when the table changed.
void TStationController::Drain() {
  if (!Remote()) return;
  const TRemoteSource::TChanges Changes = FConnection->Source.Apply(FConnection->Queue.Take());
  if (Changes.Table) FShown.OtherChanged();
  if ((Changes.Table || Changes.Scans || Changes.State) && OnChanged)
    OnChanged(Changes.Table || Changes.Scans);
}

void TStationController::Load(const TIniFile& Ini) {
  FSettings.Url = Ini.ReadString("Station", "Url", "");
  FSettings.Station = Ini.ReadString("Station", "Name", "");
  FSettings.CredentialsFile = Ini.ReadString("Station", "CredentialsFile", "");
  FSettings.CaFile = Ini.ReadString("Station", "CaFile", "");
}

void TStationController::Save(TIniFile& Ini) const {
  // Never a password: the credentials stay in their own file.
  Ini.WriteString("Station", "Url", FSettings.Url);
  Ini.WriteString("Station", "Name", FSettings.Station);
  Ini.WriteString("Station", "CredentialsFile", FSettings.CredentialsFile);
  Ini.WriteString("Station", "CaFile", FSettings.CaFile);
}

// ShowModal returns when the dialog is closed, and FDialog is set just for that time. It is
// cleared before the delete, so Dialog() does not hand out a destroyed object.
void TStationController::Choose() {
  auto* Dialog = new TGridDialog(nullptr);
  Dialog->SetCaption("Connect to station");
  TStringGrid& Cells = Dialog->Grid();
  Cells.SetColumns({"Setting", "Value"});
  Cells.SetColumnKind(ColSetting, gcReadOnly);
  Cells.SetRowCount(StationFieldCount);
  for (int Row = 0; Row < StationFieldCount; ++Row) Cells.SetCell(Row, ColSetting, Rows[Row]);
  Cells.FitColumnToContents(ColSetting);
  Cells.SetCell(sfUrl, ColValue, FSettings.Url);
  Cells.SetCell(sfStation, ColValue, FSettings.Station);
  Cells.SetCell(sfCredentials, ColValue, FSettings.CredentialsFile);
  Cells.SetCell(sfCa, ColValue, FSettings.CaFile);
  Dialog->SetMessage("The password is asked for when the credentials file has none.");
  const int Ok = Dialog->AddButton("C&onnect", [this](TObject*) { ConnectClick(); });
  Dialog->AddButton("Cancel", [Dialog](TObject*) { Dialog->CloseModal(false); });
  Dialog->SetDefaultButton(Ok);
  FDialog = Dialog;
  Dialog->ShowModal(&FForm);
  FDialog = nullptr;
  delete Dialog;
}

// Reads the cells as typed; Connect trims its own copy, so after a fault the text stays in the
// grid to be corrected.
void TStationController::ConnectClick() {
  if (!FDialog) return;
  TStringGrid& Cells = FDialog->Grid();
  TStationSettings Settings;
  Settings.Url = Cells.Cell(sfUrl, ColValue);
  Settings.Station = Cells.Cell(sfStation, ColValue);
  Settings.CredentialsFile = Cells.Cell(sfCredentials, ColValue);
  Settings.CaFile = Cells.Cell(sfCa, ColValue);
  std::string Error;
  TStationField Field = sfUrl;
  const bool Done = Connect(Settings, Error, Field);
  // Only the row at fault keeps a mark.
  for (int Row = 0; Row < StationFieldCount; ++Row)
    Cells.SetCellError(Row, ColValue, !Done && Row == Field ? Error : "");
  if (!Done) {
    FDialog->SetMessage(Error);
    return;
  }
  FDialog->CloseModal(true);
}
