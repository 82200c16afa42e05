// The black-box peer of the start-up and the resident memory (bench/press_run.sh): a 300 x 400
// window from stock Qt widgets holding one line of text, nothing more.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  QLabel Window(QStringLiteral("One line of text"));
  Window.setWindowTitle(QStringLiteral("TextPeer"));
  Window.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Window.resize(300, 400);
  Window.show();
  return QApplication::exec();
}
