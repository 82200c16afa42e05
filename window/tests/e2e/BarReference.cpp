// Test tool of the end-to-end run under Wine: the main window as it looks after one Scan press,
// drawn by the same program code from the device library beside this tool and the same
// simulator knobs, so the run's screenshot can be checked pixel for pixel.
//   window_bar_reference <client.png> <rows.txt>
// Writes the form's client area and, in rows.txt, "x y width height" of the area below the
// status strip (the rows with their bars), then the place of each bar in view, in client
// coordinates.
#include "FormPtr.h"
#include "LibraryBinding.h"
#include "MainUnit.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_bar_reference <client.png> <rows.txt>\n");
    return 2;
  }
  QApplication Application(argc, argv);
  int Status = 0;
  {
    const TFormPtr<TForm1> Form =
        MakeForm<TForm1>(TAcquisition::Open(), std::string{}, OwnDeviceLibraryPath());
    Form->Show();
    Form->ScanButton->Click();
    // The rows show the newest scan on the view timer; wait for it as the window would.
    for (int Tick = 0; Tick < 20; ++Tick) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    // What the client area shows at the top of the scroll range.
    const TRect Visible = Form->ClientRect();
    const QImage Image =
        Form->ClientWidget()->grab(QRect(0, 0, Visible.Width(), Visible.Height())).toImage();
    const TRect Strip = Form->MasterPanel->BoundsRect();
    if (!Image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
      std::fprintf(stderr, "window_bar_reference: cannot write %s\n", argv[1]);
      Status = 1;
    }
    std::ofstream Rows(argv[2]);
    Rows << 0 << ' ' << Strip.Bottom << ' ' << Image.width() << ' ' << Image.height() - Strip.Bottom
         << '\n';
    // Each bar wholly in view: "bar <channel> x y width height".
    for (int C = 0; C < ChannelCount; ++C) {
      const TRect Row = Form->RowPanels[C]->BoundsRect();
      const TRect Bar = Form->RowBars[C]->BoundsRect();
      const int Top = Row.Top + Bar.Top;
      if (Top + Bar.Height() > Image.height()) break;
      Rows << "bar " << C << ' ' << Row.Left + Bar.Left << ' ' << Top << ' ' << Bar.Width() << ' '
           << Bar.Height() << '\n';
    }
  }
  return Status;
}
