// Publishing below the window's form, on a bare form offscreen, against the broker's own program
// on the loopback: what the settings make and what they refuse (the dialog staying open), what a
// subscriber hears of the session's scans and the window's events, the login asked for and
// never kept, and a refused login on the status bar.
#include "ChannelTable.h"
#include "FormPtr.h"
#include "HostForm.h"
#include "HostName.h"
#include "IniFiles.h"
#include "PublishController.h"
#include "PublishDialog.h"
#include "RecordingController.h"
#include "RecordingMeta.h"
#include "ScanMessages.h"
#include "ScriptedLibrary.h"
#include "TableColumns.h"
#include "TempFolder.h"
#include "TestBroker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Grids.h"
#include "ServeUntil.h"

namespace {

using namespace std::chrono_literals;

// Every frame the session hands out, as the publisher saw it.
class TFrames final : public TScanSink {
 public:
  // Keeps a copy of the frame, so its readings can be compared with what the subscriber heard
  // after later scans.
  void Scan(const TScanFrame& Frame) override { Frames.push_back(Frame); }
  std::vector<TScanFrame> Frames;
};

std::string FileText(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The column names a retained or fresh meta names, in the order heard.
std::vector<std::string> MetaNamesHeard(const std::vector<THeard>& Heard,
                                        const std::string& Topic) {
  // Gives one name for each message on Topic, that of its first column. A message without columns,
  // or one that fails to parse, still adds an entry, so the result also counts the messages.
  std::vector<std::string> Names;
  for (const THeard& Each : Heard) {
    if (Each.Topic != Topic) continue;
    std::vector<TColumnMeta> Columns;
    std::string Error;
    EXPECT_TRUE(ReadMetaColumns(Each.Payload, Columns, Error)) << Error;
    Names.push_back(Columns.empty() ? std::string() : Columns.front().Name);
  }
  return Names;
}

// The session runs on a scripted board with channel 0 named and scaled by 10 to kPa. Controllers
// are locals of the tests, so they go before the session and form they refer to.
class PublishControl : public testing::Test {
 protected:
  PublishControl() {
    auto Library = std::make_unique<TScriptedLibrary>();
    Board = Library.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Library)));
    Session->BringUp();
    Form = MakeForm<THostForm>();
    Form->Show();
    Table.Set(0, {"Inlet", "kPa", 10, 0, std::nullopt, std::nullopt, true});
  }
  // Closes a message box a test left open, so the next test does not take it for its own; the body
  // runs while the form still exists.
  ~PublishControl() override { TakeMessage(); }

  // Valid settings, to be changed one at a time. The prefix and station make the topics
  // "plant/st1/...". A batch closes at 4 scans or after 20 ms, so results come quickly.
  TPublishSettings SettingsFor(uint16_t Port) const {
    TPublishSettings Settings;
    Settings.Url = "mqtt://127.0.0.1:" + std::to_string(Port) + "/plant";
    Settings.Station = "st1";
    Settings.Batch = "4";
    Settings.BatchInterval = "20ms";
    return Settings;
  }
  std::unique_ptr<TPublishController> MakeController() {
    return std::make_unique<TPublishController>(*Form, *Session, TSessionClock::System(),
                                                "quillonscan 0.0", "lib.so");
  }

  TScriptedLibrary* Board = nullptr;
  std::unique_ptr<TScanSession> Session;
  TFormPtr<THostForm> Form;
  TChannelTable Table;
  const TTempFolder Folder;
};

}  // namespace

// Each case spoils one field of valid settings, so the fault must name that field and quote a
// telling part of the reason. The second half makes changed settings pass, then goes through the
// dialog, where a refusal keeps it open.
TEST_F(PublishControl, EachSettingAtFaultNamesItsFieldAndTheDialogStaysOpen) {
  const struct {
    const char* Name;
    void (*Change)(TPublishSettings&);
    TPublishField Field;
    const char* Text;
  } Cases[] = {
      {"no scheme", [](TPublishSettings& S) { S.Url = "broker.local/plant"; }, pfUrl, "mqtt://"},
      {"no prefix", [](TPublishSettings& S) { S.Url = "mqtt://broker.local"; }, pfUrl, "prefix"},
      {"a wildcard station", [](TPublishSettings& S) { S.Station = "st+1"; }, pfStation, "st+1"},
      {"a spool size that is no size", [](TPublishSettings& S) { S.SpoolSize = "1h"; }, pfSpoolSize,
       "64MB"},
      {"no scans in a batch", [](TPublishSettings& S) { S.Batch = "0"; }, pfBatch, "\"0\""},
      {"a batch interval that is no time", [](TPublishSettings& S) { S.BatchInterval = "soon"; },
       pfBatchInterval, "soon"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPublishSettings Settings = SettingsFor(1883);
    Case.Change(Settings);
    TPublishOptions Options;
    TPublishSettingsFault Fault;
    ASSERT_FALSE(PublishOptionsOf(Settings, Options, Fault));
    EXPECT_EQ(Fault.Field, Case.Field);
    EXPECT_NE(Fault.Text.find(Case.Text), std::string::npos) << Fault.Text;
  }

  // As the command line reads them; an empty station is the host's name.
  TPublishSettings Settings = SettingsFor(1884);
  Settings.Station = " ";
  Settings.SpoolSize = "2MB";
  Settings.BatchInterval = "1.5s";
  TPublishOptions Options;
  TPublishSettingsFault Fault;
  ASSERT_TRUE(PublishOptionsOf(Settings, Options, Fault)) << Fault.Text;
  EXPECT_EQ(Options.Url.Port, 1884);
  EXPECT_EQ(Options.Url.Prefix, "plant");
  EXPECT_EQ(Options.Station, HostName());
  // Sizes are decimal: 2 MB is 2 × 1,000,000 bytes, not 2 × 1,048,576.
  EXPECT_EQ(Options.SpoolBytes, 2'000'000u);
  EXPECT_EQ(Options.BatchScans, 4u);
  EXPECT_EQ(Options.BatchInterval, 1500ms);

  // The dialog shows the URL's reason and stays open; a credentials file that cannot be read is
  // named, nothing started either way.
  auto Controller = MakeController();
  TPublishDialog Dialog(*Controller, Table);
  Dialog.Grid().SetCell(pfUrl, 1, "mqtt://broker.local");
  EXPECT_FALSE(Dialog.StartClick());
  EXPECT_NE(Dialog.Dialog().Message().find("Broker: "), std::string::npos)
      << Dialog.Dialog().Message();
  EXPECT_NE(Dialog.Dialog().Message().find("prefix"), std::string::npos);
  EXPECT_FALSE(Dialog.Grid().CellError(pfUrl, 1).empty());
  // With the URL put right, the next attempt must clear its error and move on to the credentials
  // file, which was not created in the fresh folder.
  Dialog.Grid().SetCell(pfUrl, 1, "mqtt://127.0.0.1:1/plant");
  Dialog.Grid().SetCell(pfCredentials, 1, (Folder.Path() / "none.txt").string());
  EXPECT_FALSE(Dialog.StartClick());
  EXPECT_TRUE(Dialog.Grid().CellError(pfUrl, 1).empty());
  EXPECT_NE(Dialog.Grid().CellError(pfCredentials, 1).find("none.txt"), std::string::npos);
  EXPECT_FALSE(Controller->Publishing());
  EXPECT_EQ(Controller->PanelText(), "");
}

// Follows scans from the session to a subscriber and compares values, order, metadata and events.
// The scans before the start, under the first table and under the renamed one form three periods,
// so a scan lost, repeated or converted by the wrong table shows up.
TEST_F(PublishControl, ASubscriberHearsTheSessionsScansTheWindowsEventsAndTheMetaAgain) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  // Subscribed before publishing starts, so nothing is missed; "#" takes in the topics below
  // "plant".
  TListener Listener(Broker.Port(), "plant/#");
  ASSERT_TRUE(Listener.Subscribed());

  // The window's events come to it through the recording's log, a recording going or not.
  auto* Queue = new TMainThreadQueue(Form.get());
  TRecordingController Recording(*Form, *Session, *Queue, "quillonscan 0.0", "lib.so");
  auto Controller = MakeController();
  // Recording now points into the controller, which as the later local is destroyed first; the tap
  // is taken off at the end for that reason.
  Recording.TapEvents(&Controller->Events());
  TFrames Seen;
  Session->Attach(Seen);
  int Changes = 0;
  Controller->OnChanged = [&Changes] { ++Changes; };

  // Scans before the start are not published.
  Board->Readings = {1.0};
  // This frame reaches Seen alone, which is why Seen runs one ahead of the published scans below.
  Session->Press();
  TPublishSettingsFault Fault;
  ASSERT_TRUE(Controller->Start(SettingsFor(Broker.Port()), Table, Fault)) << Fault.Text;
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Controller->Warning(), "");
  // The status bar follows the connection by itself.
  ASSERT_TRUE(ServeUntil([&] { return Controller->PanelText() == "Publishing: connected"; }))
      << Controller->PanelText();
  EXPECT_TRUE(ServeUntil([&] { return Changes >= 2; }));

  for (int I = 0; I < 10; ++I) {
    Board->Readings = {0.5 + I, 0, -2.0 * I};
    Session->Press();
  }
  Recording.RunStarted(250ms);
  TChannelTable Renamed = Table;
  Renamed.Set(0, {"Outlet", "bar", 2, 1, std::nullopt, std::nullopt, true});
  // The table changes between two scans, so the last scan is the single one to be published in
  // bar.
  Controller->MetaChanged(Renamed);
  Board->Readings = {3.0};
  Session->Press();
  Controller->Stop();
  EXPECT_FALSE(Controller->Publishing());
  EXPECT_EQ(Controller->PanelText(), "");

  // Stop's "offline" is the last message expected, so once it is heard the list is complete and
  // can be checked as a whole.
  ASSERT_TRUE(Listener.WaitFor([](const std::vector<THeard>& Heard) {
    return !Heard.empty() && Heard.back().Topic == "plant/st1/state" &&
           Heard.back().Payload == "offline";
  }));
  const std::vector<THeard> Heard = Listener.Heard();

  // Every scan from the start on, once, in order, in the columns of the table of its time.
  std::vector<int> Channels(ChannelCount);
  for (int C = 0; C < ChannelCount; ++C) Channels[static_cast<std::size_t>(C)] = C;
  const std::vector<TRowColumn> Before = ColumnsOf(Table, Channels, false).Rows;
  const std::vector<TRowColumn> After = ColumnsOf(Renamed, Channels, false).Rows;
  std::vector<TPublishedScan> Scans;
  for (const THeard& Each : Heard) {
    if (Each.Topic != "plant/st1/scans") continue;
    TScanBatch Batch;
    std::string Error;
    ASSERT_TRUE(ReadScanBatch(Each.Payload, Batch, Error)) << Error;
    EXPECT_EQ(Batch.Station, "st1");
    for (TPublishedScan& Scan : Batch.Scans) Scans.push_back(std::move(Scan));
  }
  // One scan before the start, 10 with the first table and 1 with the renamed one make 12 frames;
  // the first was not published, which leaves 11.
  ASSERT_EQ(Seen.Frames.size(), 12u);
  ASSERT_EQ(Scans.size(), 11u);
  for (std::size_t I = 0; I < Scans.size(); ++I) {
    SCOPED_TRACE(I);
    const TScanFrame& Frame = Seen.Frames[I + 1];
    const std::vector<TRowColumn>& Columns = I + 1 < Seen.Frames.size() - 1 ? Before : After;
    EXPECT_EQ(Scans[I].Index, Frame.Index);
    // The published time carries milliseconds, so the frame's finer time is cut down the same way
    // before comparing.
    EXPECT_EQ(Scans[I].Utc, std::chrono::floor<std::chrono::milliseconds>(Frame.CompletedUtc));
    ASSERT_EQ(Scans[I].Values.size(), static_cast<std::size_t>(ChannelCount));
    for (const int Channel : {0, 2, 5}) {
      const auto At = static_cast<std::size_t>(Channel);
      const std::optional<double> Value = Scans[I].Values[At];
      // A channel the scan did not write has to arrive without a value, not as zero.
      if (!Frame.Written.Test(Channel)) {
        EXPECT_FALSE(Value) << Channel;
        continue;
      }
      ASSERT_TRUE(Value) << Channel;
      // Channel 0 at 0.5 V in the first published scan makes 0.5 × 10 = 5 kPa.
      EXPECT_DOUBLE_EQ(*Value, ToColumnUnit(Columns[At], Frame.Readings[At])) << Channel;
    }
  }

  // The meta on connecting and again for the new table, the states, and the run's event after
  // the scans before it.
  EXPECT_EQ(MetaNamesHeard(Heard, "plant/st1/meta"), (std::vector<std::string>{"Inlet", "Outlet"}));
  std::vector<std::string> States;
  std::size_t EventAt = 0, Events = 0, LastScanBatch = 0;
  for (std::size_t I = 0; I < Heard.size(); ++I) {
    if (Heard[I].Topic == "plant/st1/state") States.push_back(Heard[I].Payload);
    if (Heard[I].Topic == "plant/st1/events") {
      EXPECT_NE(Heard[I].Payload.find("run-started"), std::string::npos) << Heard[I].Payload;
      ++Events;
      EventAt = I;
    }
    TScanBatch Batch;
    std::string Ignored;
    // Frame 10 is the last scan made before the event, so the batch ending in it must come earlier
    // in the list than the event.
    if (Heard[I].Topic == "plant/st1/scans" && ReadScanBatch(Heard[I].Payload, Batch, Ignored) &&
        Batch.Last == Seen.Frames[10].Index)
      LastScanBatch = I;
  }
  EXPECT_EQ(States, (std::vector<std::string>{"online", "offline"}));
  ASSERT_EQ(Events, 1u);
  EXPECT_LT(LastScanBatch, EventAt);

  // Retained for a subscriber that comes later: the newest meta.
  TListener Later(Broker.Port(), "plant/st1/meta");
  ASSERT_TRUE(Later.WaitFor([](const std::vector<THeard>& Now) { return !Now.empty(); }));
  EXPECT_EQ(MetaNamesHeard(Later.Heard(), "plant/st1/meta"), (std::vector<std::string>{"Outlet"}));
  // The session outlives Seen, a local, so it must let go of it here.
  Session->Detach(Seen);
  Recording.TapEvents(nullptr);
}

// The publisher has to keep scans made without a connection and deliver them once the broker
// appears. The broker's port is known before it starts, so the settings stay the same throughout.
TEST_F(PublishControl, WhileTheBrokerIsAwayTheScansAreSpooledAndCountedThenAcknowledged) {
  TTestBroker Broker;  // not yet started: its port refuses
  auto Controller = MakeController();
  TPublishSettings Settings = SettingsFor(Broker.Port());
  Settings.Batch = "50";
  TPublishSettingsFault Fault;
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  constexpr uint64_t Count = 1234;
  for (uint64_t I = 0; I < Count; ++I) Session->Press();
  ASSERT_TRUE(ServeUntil([&] {
    return Controller->PanelText() == "Publishing: spooling 1,234 scans";
  })) << Controller->PanelText();
  EXPECT_FALSE(Controller->Publisher()->Connected());

  // Once it comes, every scan is acknowledged from the spool and the bar says so.
  ASSERT_TRUE(Broker.Start());
  ASSERT_TRUE(ServeUntil([&] { return Controller->PanelText() == "Publishing: connected"; }))
      << Controller->PanelText();
  // Being connected does not prove the backlog was delivered, so the scans waiting are awaited on
  // their own.
  ASSERT_TRUE(ServeUntil([&] { return Controller->Publisher()->ScansWaiting() == 0; }))
      << Controller->Publisher()->ScansWaiting();
  EXPECT_EQ(Controller->Publisher()->DroppedBatches(), 0u);
  // 1,234 / 50 gives 24 full batches and 34 scans over. The check is a lower bound, as the
  // interval can close batches sooner.
  EXPECT_GE(Controller->Publisher()->SentBatches(), Count / 50);
}

// Goes through the life of a password: refused, corrected, kept for the session, and left out of
// the settings file. AskPassword stands in for the question to the user, and its count shows when
// one was asked.
TEST_F(PublishControl, TheLoginIsAskedForOnceKeptOutOfTheSettingsAndARefusalIsShown) {
  TTestBroker Broker({"station", "s3cret-pw", false});
  ASSERT_TRUE(Broker.Start());
  auto Controller = MakeController();
  int Asked = 0;
  std::string Answer = "wrong-pw";
  Controller->AskPassword = [&](const std::string& User, std::string& Password) {
    ++Asked;
    EXPECT_EQ(User, "station");
    Password = Answer;
    return true;
  };

  // A password the broker refuses: shown with its reason, and asked for again next time.
  TPublishSettings Settings = SettingsFor(Broker.Port());
  Settings.User = "station";
  TPublishSettingsFault Fault;
  // Start succeeds even with the wrong password: the broker's refusal comes later and is read from
  // the status bar.
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  EXPECT_EQ(Asked, 1);
  ASSERT_TRUE(ServeUntil([&] {
    return Controller->PanelText().rfind("Publishing: refused: ", 0) == 0;
  })) << Controller->PanelText();
  EXPECT_NE(Controller->PanelText().find("login"), std::string::npos) << Controller->PanelText();

  Answer = "s3cret-pw";
  // Called while the first attempt still stands, without Stop. The refused password was not kept,
  // so the question comes again.
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  EXPECT_EQ(Asked, 2);
  ASSERT_TRUE(ServeUntil([&] { return Controller->PanelText() == "Publishing: connected"; }))
      << Controller->PanelText();
  // Kept for the session: a start again asks nothing.
  Controller->Stop();
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  EXPECT_EQ(Asked, 2);
  ASSERT_TRUE(ServeUntil([&] { return Controller->PanelText() == "Publishing: connected"; }))
      << Controller->PanelText();
  // Declined: nothing starts.
  Controller->Stop();
  TPublishSettings Other = Settings;
  // The password kept belongs to "station", so another user's is asked for; declining puts the
  // fault on the user field.
  Other.User = "someone";
  // From here on the handler declines, so the later start as "station" can succeed only with the
  // password kept.
  Controller->AskPassword = [](const std::string&, std::string&) { return false; };
  EXPECT_FALSE(Controller->Start(Other, Table, Fault));
  EXPECT_EQ(Fault.Field, pfUser);
  EXPECT_FALSE(Controller->Publishing());

  // The choices are kept, the password never; they come back as they were, not started.
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  const std::string File = (Folder.Path() / "settings.ini").string();
  {
    TIniFile Ini(File);
    Controller->Save(Ini);
    Ini.UpdateFile();
  }
  const std::string Text = FileText(File);
  EXPECT_NE(Text.find("station"), std::string::npos) << Text;
  EXPECT_NE(Text.find(std::to_string(Broker.Port())), std::string::npos) << Text;
  EXPECT_EQ(Text.find("s3cret-pw"), std::string::npos) << Text;
  auto Again = MakeController();
  {
    const TIniFile Ini(File);
    Again->Load(Ini);
  }
  EXPECT_EQ(Again->Settings(), Settings);
  EXPECT_FALSE(Again->Publishing());
  EXPECT_EQ(Again->PanelText(), "");
}

TEST_F(PublishControl, TheLoginComesFromAFileOrTheEnvironmentAsOnTheCommandLine) {
  TTestBroker Broker({"station", "s3cret-pw", false});
  ASSERT_TRUE(Broker.Start());
  const std::string File = (Folder.Path() / "login.txt").string();
  std::ofstream(File) << "station\ns3cret-pw\n";
  const struct {
    const char* Name;
    bool FromFile;
  } Cases[] = {{"a credentials file", true}, {"QUILLONSCAN_MQTT_USER and _PASSWORD", false}};
  // The file's case comes first, before the variables are set, so it cannot pass on a login from
  // the environment.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (!Case.FromFile) {
      ::setenv("QUILLONSCAN_MQTT_USER", "station", 1);
      ::setenv("QUILLONSCAN_MQTT_PASSWORD", "s3cret-pw", 1);
    }
    auto Controller = MakeController();
    Controller->AskPassword = [](const std::string&, std::string&) {
      ADD_FAILURE() << "asked for a password it has";
      return false;
    };
    TPublishSettings Settings = SettingsFor(Broker.Port());
    if (Case.FromFile) Settings.Credentials = File;
    TPublishSettingsFault Fault;
    ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
    // Not an ASSERT: after a failure to connect the variables are still unset below, and later
    // tests do not inherit the login.
    EXPECT_TRUE(ServeUntil([&] { return Controller->PanelText() == "Publishing: connected"; }))
        << Controller->PanelText();
    ::unsetenv("QUILLONSCAN_MQTT_USER");
    ::unsetenv("QUILLONSCAN_MQTT_PASSWORD");
  }

  // A password in the clear to a host that is no loopback address is warned of in the window.
  auto Controller = MakeController();
  TPublishSettings Settings = SettingsFor(Broker.Port());
  // The host's name leads to the same machine but is no loopback address as written, so the
  // password counts as sent in the clear.
  Settings.Url = "mqtt://" + HostName() + ":" + std::to_string(Broker.Port()) + "/plant";
  Settings.Credentials = File;
  TPublishSettingsFault Fault;
  ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
  EXPECT_NE(Controller->Warning().find("unencrypted"), std::string::npos) << Controller->Warning();
  EXPECT_EQ(TakeMessage(), Controller->Warning());
}

// The same broker is met twice, once with the CA file that goes with it and once with another.
// Start succeeds both times, since the certificate is judged during the connection.
TEST_F(PublishControl, OverTlsTheCaFileChosenIsTrustedAndAnUnknownOneIsRefusedWithItsReason) {
  TTestBroker Broker({"", "", true});
  ASSERT_TRUE(Broker.Start());
  const struct {
    const char* Name;
    bool OtherCa;
    const char* Panel;  // how the bar's words begin
  } Cases[] = {{"its own CA", false, "Publishing: connected"},
               {"another CA", true, "Publishing: refused: "}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Controller = MakeController();
    TPublishSettings Settings = SettingsFor(Broker.Port());
    Settings.Url = "mqtts://localhost:" + std::to_string(Broker.Port()) + "/plant";
    Settings.CaFile = Case.OtherCa ? Broker.OtherCaFile() : Broker.CaFile();
    TPublishSettingsFault Fault;
    ASSERT_TRUE(Controller->Start(Settings, Table, Fault)) << Fault.Text;
    ASSERT_TRUE(ServeUntil([&] { return Controller->PanelText().rfind(Case.Panel, 0) == 0; }))
        << Controller->PanelText();
    if (Case.OtherCa) {
      EXPECT_EQ(Controller->Publisher()->Fault(), TPublishFault::TlsRefused);
      EXPECT_GT(Controller->PanelText().size(), std::string(Case.Panel).size());
    }
  }
}
