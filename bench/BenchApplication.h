// The Qt application object for bench programs, whose main() does not make one.
#pragma once

#include <QApplication>

// Creates the application on first use, on the offscreen platform unless one is chosen. It
// lives until the process ends: tearing it down among other statics is not safe.
inline void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "qscan_bench";
  static char* Argv[] = {Name, nullptr};
  static auto* Application = new QApplication(Argc, Argv);
  (void)Application;
}
