// A remote station shown by the window's controllers, offscreen, from a real publisher through
// the broker's own program on the loopback: the place of what is shown, the live run paused and
// resumed, a recording and a station taking each other's place, the connection's faults, and
// the settings kept without a password.
#include "StationController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ChartController.h"
#include "ComCtrls.h"
#include "FormPtr.h"
#include "HostForm.h"
#include "IniFiles.h"
#include "PlaybackController.h"
#include "Publisher.h"
#include "RecordingMeta.h"
#include "ScriptedLibrary.h"
#include "ServeUntil.h"
#include "TempFolder.h"
#include "TestBroker.h"

namespace {

using namespace std::chrono_literals;

// Runs a viewer and a real publisher against each other through a broker on the loopback. Scans
// handed to the publisher reach the remote source over the broker, the playback controller
// presents that source in place of the live one, and the chart draws from it. Arrival is
// asynchronous, so the tests wait with ServeUntil for a count or state before reading the remote
// source. The pause and resume callbacks write to one shared log, and comparing it whole shows
// both the order and the number of calls.
std::string StationMeta() {
  TRecordingMeta Meta;
  Meta.Program = "test";
  TColumnMeta Column;
  Column.Channel = 3;
  Column.Name = "Flow";
  Column.Unit = "l/min";
  Column.Scale = 10;
  Meta.Columns = {Column};
  return MetaText(Meta);
}

// Channel 3 rises by 0.25 for each index, so a value read back tells which scan it came from:
// index 11 gives 2.75 before scaling. It is the one channel marked written, and the one column of
// the metadata.
TScanFrame FrameAt(uint64_t Index) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  Frame.CompletedUtc = std::chrono::system_clock::now();
  Frame.Readings[3] = 0.25 * static_cast<double>(Index);
  Frame.Written.Set(3);
  return Frame;
}

// Prefix and station repeat what SettingsFor gives the viewer; the two sides find each other by
// them, so change both together. The column likewise repeats channel, name and scale from
// StationMeta.
TPublishOptions PublishOptions(uint16_t Port) {
  TPublishOptions Options;
  Options.Url.Host = "127.0.0.1";
  Options.Url.Port = Port;
  Options.Url.Prefix = "site";
  Options.Station = "north";
  Options.Columns = {{3, "Flow", 10, 0}};
  Options.Meta = StationMeta();
  Options.BatchScans = 4;
  // Intervals of some milliseconds keep the waits in ServeUntil short.
  Options.BatchInterval = 20ms;
  Options.FirstRetry = 20ms;
  Options.LastRetry = 100ms;
  return Options;
}

// Each object is built on the ones before it: the live source on the session, the chart on form
// and live source, playback on all of these, the station on form and playback.
class StationControllers : public testing::Test {
 protected:
  StationControllers() {
    Session = std::make_unique<TScanSession>(TAcquisition(std::make_unique<TScriptedLibrary>()));
    Session->BringUp();
    Live = std::make_unique<TLiveSource>(*Session, TSessionClock::System());
    Form = MakeForm<THostForm>();
    Form->Show();
    Chart = std::make_unique<TChartController>(*Form, *Live);
    TLiveRun Run;
    // Returning true reports a run that was paused; the tests then expect the matching resume to
    // be logged as "resume, run".
    Run.Pause = [this] {
      Log.push_back("pause");
      return true;
    };
    Run.Resume = [this](bool Restart) { Log.push_back(Restart ? "resume, run" : "resume"); };
    Playback = std::make_unique<TPlaybackController>(*Form, *Live, *Chart, Run);
    Station = std::make_unique<TStationController>(*Form, *Playback);
    // Counts just the changes reported with Rows true; other notifications leave the number as it
    // is.
    Station->OnChanged = [this](bool Rows) { RowChanges += Rows ? 1 : 0; };
  }
  // Members are destroyed after this body, in reverse order of declaration, which would remove
  // Folder first. Resetting here takes the controllers down before the folder, dependants before
  // what they refer to. The session is left to go last.
  ~StationControllers() override {
    Station.reset();
    Playback.reset();
    Chart.reset();
    Form.reset();
    Live.reset();
  }

  // Credentials and CA file stay empty, which means no login and no encryption. The port comes
  // from the broker, so the tests call this once it has started.
  TStationSettings SettingsFor(const TTestBroker& Broker) const {
    TStationSettings Settings;
    Settings.Url = "mqtt://127.0.0.1:" + std::to_string(Broker.Port()) + "/site";
    Settings.Station = "north";
    return Settings;
  }

  std::vector<std::string> Log;
  int RowChanges = 0;
  std::unique_ptr<TScanSession> Session;
  std::unique_ptr<TLiveSource> Live;
  TFormPtr<THostForm> Form;
  std::unique_ptr<TChartController> Chart;
  std::unique_ptr<TPlaybackController> Playback;
  std::unique_ptr<TStationController> Station;
  const TTempFolder Folder;
};

TEST_F(StationControllers, AStationTakesTheLiveSourcesPlaceAndClosingResumesTheRun) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TScanPublisher Publisher(PublishOptions(Broker.Port()));
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;

  TStationField Field = sfUrl;
  ASSERT_TRUE(Station->Connect(SettingsFor(Broker), Error, Field)) << Error;
  ASSERT_NE(Station->Remote(), nullptr);
  // Compares addresses: playback must show the station's own source, not a copy of it.
  EXPECT_EQ(&Playback->Source(), Station->Remote());
  EXPECT_EQ(Log, std::vector<std::string>{"pause"});
  EXPECT_EQ(Playback->Source().Caption().rfind("Station north: ", 0), 0u);

  // The viewer is already connected when the first scan is sent, so all twelve can be counted.
  for (uint64_t I = 0; I < 12; ++I) Publisher.Scan(FrameAt(I));
  const TRemoteSource& Remote = *Station->Remote();
  // Scans and state are both awaited, as the checks below read values that exist only once the
  // last scan has arrived.
  ASSERT_TRUE(ServeUntil([&] {
    return Remote.Scans() == 12 && Remote.State() == TRemoteSource::ssOnline;
  })) << Remote.Caption();
  EXPECT_GT(RowChanges, 0);
  // The twelfth scan has index 11: 0.25 * 11 = 2.75, times the column's scale of 10 is 27.5. These
  // numbers are exact in binary, so comparing with == holds.
  EXPECT_EQ(Remote.Latest()[3], 10 * 0.25 * 11);
  EXPECT_EQ(Remote.Table().Setup(3).Name, "Flow");
  // The chart follows the station, growing, with the history its meta made.
  ASSERT_TRUE(Chart->Shown());
  EXPECT_EQ(Chart->Pane()->View().Source().History, Remote.History());
  EXPECT_FALSE(Chart->Pane()->Slider()->Visible());
  EXPECT_EQ(Chart->Pane()->View().Settings().ChannelsText(), "3");

  Publisher.End();
  ASSERT_TRUE(ServeUntil([&] { return Remote.State() == TRemoteSource::ssOffline; }));

  // The reference Remote dies with this call and must not be used below it.
  Station->Close();
  EXPECT_EQ(Station->Remote(), nullptr);
  EXPECT_EQ(&Playback->Source(), Live.get());
  EXPECT_EQ(Chart->Pane()->View().Source().History, Live->History());
  EXPECT_EQ(Log, (std::vector<std::string>{"pause", "resume, run"}));
}

// The source changes from recording to station, to another station, to a recording and back to
// live, yet the log holds one pause and one resume: the run is touched only on leaving and
// regaining the live source.
TEST_F(StationControllers, ARecordingAndAStationTakeEachOthersPlaceWithOnePause) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  const std::filesystem::path File = Folder.Path() / "a.csv";
  std::ofstream(File) << "scan,time,ch0\n0,2026-12-14T10:00:00.000Z,1\n";
  std::string Error;
  TStationField Field = sfUrl;

  ASSERT_TRUE(Playback->Open(File.string()));
  ASSERT_TRUE(Station->Connect(SettingsFor(Broker), Error, Field)) << Error;
  EXPECT_EQ(Playback->Playback(), nullptr);
  EXPECT_EQ(&Playback->Source(), Station->Remote());
  // Another station in its place lets the first go.
  TStationSettings Other = SettingsFor(Broker);
  // Nobody publishes as "south". Connecting succeeds all the same, because it does not wait for
  // the station to be heard.
  Other.Station = "south";
  ASSERT_TRUE(Station->Connect(Other, Error, Field)) << Error;
  ASSERT_NE(Station->Remote(), nullptr);
  EXPECT_EQ(Station->Remote()->Station(), "south");
  ASSERT_TRUE(Playback->Open(File.string()));
  // The station controller was not told to close; opening a recording through playback is enough
  // to make it drop its source.
  EXPECT_EQ(Station->Remote(), nullptr);
  EXPECT_EQ(Playback->Source().Caption(), "Playing back a.csv: 1 scan");
  Playback->Close();
  EXPECT_EQ(Log, (std::vector<std::string>{"pause", "resume, run"}));
}

TEST_F(StationControllers, WhatTheDialogAsksIsRefusedWithItsFieldAndReason) {
  const std::string Users = (Folder.Path() / "users").string();
  // An existing file without a user in it, as opposed to "none" below, which does not exist. Both
  // are faults of the credentials field.
  std::ofstream(Users) << "";
  struct TCase {
    // The initialisers fill URL, station, credentials file and CA file, in that order.
    TStationSettings Settings;
    TStationField Field;
    const char* Reason;  // a part of the error
  } const Cases[] = {
      {{"http://host/site", "north", "", ""}, sfUrl, "http://host/site"},
      {{"mqtt://host", "north", "", ""}, sfUrl, "mqtt://host"},
      {{"mqtt://host/site", "", "", ""}, sfStation, "no station named"},
      {{"mqtt://host/site", "a/b", "", ""}, sfStation, "one topic level"},
      {{"mqtt://host/site", "north", (Folder.Path() / "none").string(), ""}, sfCredentials, "none"},
      {{"mqtt://host/site", "north", Users, ""}, sfCredentials, "users"},
      {{"mqtts://host/site", "north", "", (Folder.Path() / "ca.crt").string()},
       sfCa,
       "ca.crt: no such file"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Settings.Url + " " + Case.Settings.Station);
    std::string Error;
    // Starting from sfCa shows up a field left unset in the cases that expect another one.
    TStationField Field = sfCa;
    EXPECT_FALSE(Station->Connect(Case.Settings, Error, Field));
    EXPECT_EQ(Field, Case.Field);
    EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Error;
    EXPECT_EQ(Station->Remote(), nullptr);
  }
  // Settings are refused before the live run is paused, so a mistake in the dialog does not
  // interrupt it.
  EXPECT_TRUE(Log.empty());
}

TEST_F(StationControllers, APasswordIsAskedWhenTheFileHasNoneAndNeverKept) {
  TTestBroker Broker({"viewer", "s3cret", false});
  ASSERT_TRUE(Broker.Start());
  const std::string Users = (Folder.Path() / "viewer.txt").string();
  // The file has the user's name but no second line with a password, which is what makes the
  // controller ask.
  std::ofstream(Users) << "viewer\n";
  TStationSettings Settings = SettingsFor(Broker);
  Settings.CredentialsFile = Users;

  std::vector<std::string> Asked;
  // Captured by reference, so assigning it between connects changes what the next question gets.
  // Empty stands for a dialog that was cancelled.
  std::string Answer;
  Station->AskPassword = [&](const std::string& User, const std::string& Host,
                             std::string& Password) {
    Asked.push_back(User + "@" + Host);
    Password = Answer;
    return !Answer.empty();
  };
  std::string Error;
  TStationField Field = sfUrl;
  // No answer: nothing connects.
  EXPECT_FALSE(Station->Connect(Settings, Error, Field));
  EXPECT_EQ(Field, sfCredentials);
  EXPECT_EQ(Error, "no password given for viewer");
  // A wrong one is the broker's refusal, on the status bar.
  Answer = "guess";
  // Connect returns true even with a wrong password: the broker judges the login later, and the
  // refusal shows in the source's state.
  ASSERT_TRUE(Station->Connect(Settings, Error, Field)) << Error;
  ASSERT_TRUE(ServeUntil([&] { return Station->Remote()->State() == TRemoteSource::ssRefused; }));
  EXPECT_EQ(Playback->Source().Caption().rfind("Station north: the broker refused the login", 0),
            0u)
      << Playback->Source().Caption();
  // The right one hears the station, which logs in as the same user.
  TPublishOptions Options = PublishOptions(Broker.Port());
  Options.Login = TCredentials{"viewer", "s3cret"};
  TScanPublisher Publisher(Options);
  ASSERT_TRUE(Publisher.Start(Error)) << Error;
  Answer = "s3cret";
  ASSERT_TRUE(Station->Connect(Settings, Error, Field)) << Error;
  ASSERT_TRUE(ServeUntil([&] { return Station->Remote()->State() == TRemoteSource::ssOnline; }))
      << Station->Remote()->Caption();
  // Three connects, three questions: an answer is not remembered for the next attempt.
  EXPECT_EQ(Asked.size(), 3u);
  EXPECT_EQ(Asked.front(), "viewer@127.0.0.1");

  const std::filesystem::path Saved = Folder.Path() / "saved.ini";
  {
    TIniFile Out(Saved.string());
    Station->Save(Out);
    ASSERT_TRUE(Out.UpdateFile());
  }
  std::ifstream In(Saved);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text.find("s3cret"), std::string::npos) << Text;
  EXPECT_NE(Text.find("viewer.txt"), std::string::npos) << Text;
  // A second controller starts without these settings, so equality can only come from the saved
  // file.
  TStationController Again(*Form, *Playback);
  Again.Load(TIniFile(Saved.string()));
  EXPECT_EQ(Again.Settings(), Station->Settings());
}

}  // namespace

namespace {

TEST_F(StationControllers, APasswordBoundAcrossTheNetworkInTheClearIsWarnedOf) {
  const std::string Users = (Folder.Path() / "users.txt").string();
  std::ofstream(Users) << "viewer\ns3cret\n";
  struct TCase {
    const char* Url;
    // Only a password that leaves the machine unencrypted is warned of: the loopback case stays on
    // it, and mqtts encrypts. The other two hosts lie in a range reserved for documentation, and
    // Connect does not wait for an answer from them.
    bool Warned;
  } const Cases[] = {
      {"mqtt://192.0.2.1/site", true},
      {"mqtt://127.0.0.1:1/site", false},
      {"mqtts://192.0.2.1/site", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Url);
    std::string Error;
    TStationField Field = sfUrl;
    ASSERT_TRUE(Station->Connect({Case.Url, "north", Users, ""}, Error, Field)) << Error;
    const std::string Message = TakeMessage();
    // With no warning the search finds nothing, so one comparison covers both outcomes.
    EXPECT_EQ(Message.find("unencrypted") != std::string::npos, Case.Warned) << Message;
    EXPECT_EQ(Message.find("s3cret"), std::string::npos);
    Station->Close();
  }
}

}  // namespace
