// A remote station in the window, offscreen: connected from File > Connect to station... by
// its dialog, from a real publisher through the broker's own program on the loopback; the rows,
// the status bar and the live run while it is shown, and after File > Close.
#include "FormPtr.h"
#include "MainUnit.h"
#include "Publisher.h"
#include "RecordingMeta.h"
#include "ScriptedLibrary.h"
#include "ServeUntil.h"
#include "TempFolder.h"
#include "TestBroker.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string StationMeta() {
  TRecordingMeta Meta;
  Meta.Program = "test";
  TColumnMeta Flow;
  Flow.Channel = 3;
  Flow.Name = "Flow";
  Flow.Unit = "l/min";
  Flow.Scale = 10;
  Flow.High = 20;
  TColumnMeta Plain;
  Plain.Channel = 5;
  Plain.Name = "ch5";
  Meta.Columns = {Flow, Plain};
  return MetaText(Meta);
}

// Channel 3 at 2.75 V (27.5 l/min, beyond its high limit), channel 5 at -9.998 V.
TScanFrame StationFrame(uint64_t Index) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = true;
  Frame.CompletedUtc = std::chrono::system_clock::now();
  Frame.Readings[3] = 2.75;
  Frame.Readings[5] = -9.998;
  Frame.Written.Set(3);
  Frame.Written.Set(5);
  return Frame;
}

void Press(QWidget* Dialog, const QString& Caption) {
  for (auto* Button : Dialog->findChildren<QPushButton*>())
    if (Button->text() == Caption) return Button->click();
  ADD_FAILURE() << "no button " << Caption.toStdString();
}

std::string MessageOf(QWidget* Dialog) {
  std::string Text;
  for (auto* Label : Dialog->findChildren<QLabel*>()) Text += Label->text().toStdString() + "\n";
  return Text;
}

TEST(WindowStation, TheDialogConnectsAStationWhoseRowsAndStateAreShownUntilClosed) {
  TTestBroker Broker;
  ASSERT_TRUE(Broker.Start());
  TPublishOptions Options;
  Options.Url.Host = "127.0.0.1";
  Options.Url.Port = Broker.Port();
  Options.Url.Prefix = "site";
  Options.Station = "north";
  Options.Columns = {{3, "Flow", 10, 0}, {5, "", 1, 0}};
  Options.Meta = StationMeta();
  Options.BatchInterval = 20ms;
  TScanPublisher Publisher(Options);
  std::string Error;
  ASSERT_TRUE(Publisher.Start(Error)) << Error;

  auto Library = std::make_unique<TScriptedLibrary>();
  Library->Readings = std::vector<double>(ChannelCount, 1.5);
  TFormPtr<TForm1> Form = MakeForm<TForm1>(TAcquisition(std::move(Library)));
  Form->Show();
  Form->RunItem->Click();
  ASSERT_TRUE(Form->Running());
  ASSERT_TRUE(ServeUntil([&] { return Form->RowLabels[3]->Caption() == "Ch 3: 1.5"; }));

  // Bars over the board's whole ±10 V, so where a station's reading puts them shows.
  for (const int C : {3, 5}) {
    Form->RowBars[C]->SetMin(-10000);
    Form->RowBars[C]->SetMax(10000);
  }
  bool Checked = false;
  const std::string Url = "mqtt://127.0.0.1:" + std::to_string(Broker.Port()) + "/site";
  QTimer::singleShot(0, [&] {
    auto* Window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->windowTitle(), "Connect to station");
    QAbstractItemModel* Model = Window->findChild<QTableView*>()->model();
    // A URL at fault keeps the dialog open with its reason.
    Model->setData(Model->index(sfUrl, 1), "tcp://127.0.0.1/site");
    Model->setData(Model->index(sfStation, 1), "north");
    Press(Window, "C&onnect");
    EXPECT_TRUE(Window->isVisible());
    EXPECT_NE(MessageOf(Window).find("tcp://127.0.0.1/site"), std::string::npos)
        << MessageOf(Window);
    EXPECT_TRUE(Form->Running());
    Model->setData(Model->index(sfUrl, 1), QString::fromStdString(Url));
    Press(Window, "C&onnect");
    EXPECT_FALSE(Window->isVisible());
    Checked = true;
  });
  Form->ConnectStationItem->Click();
  ASSERT_TRUE(Checked);
  // Live scanning waits while the station is shown.
  EXPECT_FALSE(Form->Running());
  EXPECT_FALSE(Form->RunItem->Enabled());
  EXPECT_EQ(Form->CloseRecordingItem->Caption(), "&Close station");
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RunPanel).rfind("Station north: ", 0), 0u);

  for (uint64_t I = 0; I < 5; ++I) Publisher.Scan(StationFrame(I));
  ASSERT_TRUE(ServeUntil([&] {
    return Form->StatusBar->PanelText(TForm1::RunPanel)
                   .rfind("Station north: online, last scan ", 0) == 0 &&
           Form->RowLabels[5]->Caption() == "Ch 5: -9.998";
  })) << Form->StatusBar->PanelText(TForm1::RunPanel);
  // The station's names and units, its limits marked; the bar in volts.
  EXPECT_EQ(Form->RowLabels[3]->Caption(), "Flow: 27.5 l/min \u25B2");
  EXPECT_EQ(Form->RowBars[3]->Position(), 2750);
  EXPECT_EQ(Form->RowBars[5]->Position(), -9998);
  EXPECT_TRUE(Form->RowPanels[3]->Visible());
  EXPECT_FALSE(Form->RowPanels[0]->Visible());
  EXPECT_EQ(&Form->Source(), Form->StationSource());
  EXPECT_EQ(Form->Station().Settings().Url, Url);

  // Offline once the station ends; what it sent stays shown.
  Publisher.End();
  ASSERT_TRUE(ServeUntil([&] {
    return Form->StatusBar->PanelText(TForm1::RunPanel).rfind("Station north: offline", 0) == 0;
  })) << Form->StatusBar->PanelText(TForm1::RunPanel);
  EXPECT_EQ(Form->RowLabels[5]->Caption(), "Ch 5: -9.998");

  // Closing goes back to the live board and its run.
  Form->CloseRecordingItem->Click();
  EXPECT_EQ(Form->StationSource(), nullptr);
  EXPECT_TRUE(Form->Running());
  EXPECT_TRUE(Form->RowPanels[0]->Visible());
  EXPECT_EQ(Form->CloseRecordingItem->Caption(), "&Close recording");
  ASSERT_TRUE(ServeUntil([&] { return Form->RowLabels[3]->Caption() == "Ch 3: 1.5"; }));
  EXPECT_EQ(Form->StatusBar->PanelText(TForm1::RunPanel).rfind("Running every ", 0), 0u);
}

}  // namespace
