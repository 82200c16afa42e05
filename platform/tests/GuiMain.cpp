// Entry of the GUI test binaries: one application object for all tests, on whatever platform
// QT_QPA_PLATFORM names (the offscreen one under CTest).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
