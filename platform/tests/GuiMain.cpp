// Entry of the GUI test binaries: one application object for all tests, on whatever platform
// QT_QPA_PLATFORM names, offscreen when it names none (Wine does not pass QT_ variables on).
#include <gtest/gtest.h>
#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the cases (CTest does so to register each) needs no display.
  std::unique_ptr<QApplication> Application;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!testing::GTEST_FLAG(list_tests)) Application = std::make_unique<QApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
