// File > Publish... from the window, offscreen, against the broker's own program on the loopback:
// the menu item, the status bar while publishing and not, and what a subscriber hears of the
// window's presses, its run, its alarms and its channel table; the choices kept, the password not.
#include "FormPtr.h"
#include "MainUnit.h"
#include "RecordingMeta.h"
#include "ScanMessages.h"
#include "ScriptedLibrary.h"
#include "ServeUntil.h"
#include "TempFolder.h"
#include "TestBroker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string FileText(const std::filesystem::path& File) {
  std::ifstream In(File);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace

TEST(WindowPublish, TheWindowPublishesItsScansEventsAndTableUntilItCloses) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TListener Listener(Broker.Port(), "plant/#");
  ASSERT_TRUE(Listener.Subscribed());
  const TTempFolder Folder;
  const std::string Settings = (Folder.Path() / "quillonscan.ini").string();
  auto Library = std::make_unique<TScriptedLibrary>();
  TScriptedLibrary* Board = Library.get();
  Board->Readings = {0.25};
  TFormPtr<TForm1> Form = MakeForm<TForm1>(TAcquisition(std::move(Library)), Settings);
  Form->Show();

  // Right after the File items that open and close a recording; nothing on the bar meanwhile.
  TMenuItem* File = Form->MainMenu->Items(0);
  ASSERT_GE(File->Count(), 3);
  EXPECT_EQ(File->Items(1), Form->CloseRecordingItem);
  EXPECT_EQ(File->Items(2), Form->PublishItem);
  EXPECT_EQ(Form->PublishItem->Caption(), "&Publish...");
  const auto Bar = [&] { return Form->StatusBar->PanelText(TForm1::PublishPanel); };
  EXPECT_EQ(Bar(), "");
  Form->ScanButtonClick(nullptr);  // before publishing: not published

  // A table with a limit: the alarms watch from here on, attached after the publisher.
  TChannelTable Table;
  Table.Set(0, {"Inlet", "kPa", 10, 0, std::nullopt, 5.0, true});
  Form->SetChannelTable(Table);

  int Asked = 0;
  Form->Publishing().AskPassword = [&Asked](const std::string&, std::string& Password) {
    ++Asked;
    Password = "s3cret-pw";
    return true;
  };
  TPublishSettings Choices;
  Choices.Url = "mqtt://127.0.0.1:" + std::to_string(Broker.Port()) + "/plant";
  Choices.Station = "st1";
  Choices.User = "station";
  Choices.BatchInterval = "20ms";
  TPublishSettingsFault Fault;
  ASSERT_TRUE(Form->Publishing().Start(Choices, Form->ChannelTable(), Fault)) << Fault.Text;
  EXPECT_EQ(Asked, 1);
  ASSERT_TRUE(ServeUntil([&] { return Bar() == "Publishing: connected"; })) << Bar();

  Form->ScanButtonClick(nullptr);  // 2.5 kPa
  Board->Readings = {0.75};        // 7.5 kPa: above 5, an alarm
  Form->ScanButtonClick(nullptr);
  Table.Set(0, {"Outlet", "kPa", 10, 0, std::nullopt, 5.0, true});
  Form->SetChannelTable(Table);
  Form->ScanButtonClick(nullptr);
  // A run's meta tells its interval; its first scan is due at once.
  ASSERT_TRUE(Form->SetInterval(250ms));
  Form->RunItemClick(nullptr);
  Form->RunItemClick(nullptr);
  Form.reset();

  ASSERT_TRUE(Listener.WaitFor([](const std::vector<THeard>& Heard) {
    return !Heard.empty() && Heard.back().Topic == "plant/st1/state" &&
           Heard.back().Payload == "offline";
  }));
  std::vector<uint64_t> Indices;
  std::vector<std::string> Metas, Intervals, Others;
  std::optional<uint64_t> AlarmScan, SeenBeforeAlarm;
  for (const THeard& Each : Listener.Heard()) {
    if (Each.Topic == "plant/st1/scans") {
      TScanBatch Batch;
      std::string Error;
      ASSERT_TRUE(ReadScanBatch(Each.Payload, Batch, Error)) << Error;
      for (const TPublishedScan& Scan : Batch.Scans) Indices.push_back(Scan.Index);
    } else if (Each.Topic == "plant/st1/meta") {
      std::vector<TColumnMeta> Columns;
      std::string Error;
      ASSERT_TRUE(ReadMetaColumns(Each.Payload, Columns, Error)) << Error;
      Metas.push_back(Columns.at(0).Name);
      // The value after the key, as the document spells it.
      std::string Interval = "?";
      if (std::size_t At = Each.Payload.find("\"interval_s\":"); At != std::string::npos) {
        At = Each.Payload.find_first_not_of(' ', At + 13);
        Interval = Each.Payload.substr(At, Each.Payload.find_first_of(",\n", At) - At);
      }
      Intervals.push_back(Interval);
    } else if (Each.Topic == "plant/st1/events") {
      Others.push_back(Each.Payload.substr(0, Each.Payload.find(' ', Each.Payload.find(' ') + 1)));
      if (Each.Payload.find("alarm-raised") != std::string::npos && !AlarmScan) {
        AlarmScan = Indices.empty() ? 0 : Indices.back();
        SeenBeforeAlarm = Indices.size();
      }
    } else {
      Others.push_back(Each.Payload);
    }
  }
  // The presses since the start (the first press was scan 0), each once, in order; the alarm
  // after the scan that raised it.
  EXPECT_EQ(Indices, (std::vector<uint64_t>{1, 2, 3, 4}));
  ASSERT_TRUE(AlarmScan);
  EXPECT_EQ(*SeenBeforeAlarm, 2u);
  // The meta on connecting, then the newest after each change: the new table's, and the run's
  // interval with it (two changes in a row may go as one, the newest).
  ASSERT_GE(Metas.size(), 2u);
  EXPECT_EQ(Metas.front(), "Inlet");
  EXPECT_EQ(Intervals.front(), "null");
  EXPECT_EQ(Metas.back(), "Outlet");
  EXPECT_EQ(Intervals.back(), "0.25");
  ASSERT_FALSE(Others.empty());
  EXPECT_EQ(Others.front(), "online");
  EXPECT_EQ(Others.back(), "offline");

  // The choices are kept for the next start, which is the user's; the password never.
  const std::string Text = FileText(Settings);
  EXPECT_NE(Text.find("[Publish]"), std::string::npos) << Text;
  EXPECT_NE(Text.find("station"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("s3cret-pw"), std::string::npos) << Text;
  TFormPtr<TForm1> Again =
      MakeForm<TForm1>(TAcquisition(std::make_unique<TScriptedLibrary>()), Settings);
  EXPECT_EQ(Again->Publishing().Settings(), Choices);
  EXPECT_FALSE(Again->Publishing().Publishing());
  EXPECT_EQ(Again->StatusBar->PanelText(TForm1::PublishPanel), "");
}
