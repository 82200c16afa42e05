// Publishing from the window where the broker's client library cannot be loaded: the test runs
// with a file of that name first on the loader's path that is no library. The dialog names the
// library on the broker's row and stays open; no password is asked for, nothing starts.
#include <gtest/gtest.h>

#include <QApplication>

#include "ChannelTable.h"
#include "FormPtr.h"
#include "Grids.h"
#include "HostForm.h"
#include "PublishController.h"
#include "PublishDialog.h"
#include "ScriptedLibrary.h"

TEST(PublishLibraryMissing, TheDialogNamesTheLibraryOnTheBrokersRowAndNothingStarts) {
  TScanSession Session{TAcquisition(std::make_unique<TScriptedLibrary>())};
  Session.BringUp();
  TFormPtr<THostForm> Form = MakeForm<THostForm>();
  Form->Show();
  TChannelTable Table;
  TPublishController Controller(*Form, Session, TSessionClock::System(), "quillonscan 0.0",
                                "lib.so");
  int Asked = 0;
  Controller.AskPassword = [&](const std::string&, std::string& Password) {
    ++Asked;
    Password = "pw";
    return true;
  };
  TPublishDialog Dialog(Controller, Table);
  Dialog.Grid().SetCell(pfUrl, 1, "mqtt://127.0.0.1:1/plant");
  Dialog.Grid().SetCell(pfUser, 1, "station");
  EXPECT_FALSE(Dialog.StartClick());
  const std::string Message = Dialog.Dialog().Message();
  EXPECT_NE(
      Message.find("Broker: the broker's client library libmosquitto.so.1 cannot be loaded: "),
      std::string::npos)
      << Message;
  EXPECT_NE(Dialog.Grid().CellError(pfUrl, 1).find("libmosquitto.so.1"), std::string::npos);
  EXPECT_EQ(Asked, 0);
  EXPECT_FALSE(Controller.Publishing());
  EXPECT_EQ(Controller.PanelText(), "");
  TakeMessage();
}
