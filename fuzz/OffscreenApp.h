// The application object the controls need (palette, style metrics), on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <clocale>
#include <cstdlib>

inline void StartOffscreenApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Its own arguments: Qt would take out any option it knows from libFuzzer's.
  static int Argc = 1;
  static char Name[] = "fuzz";
  static char* Argv[] = {Name, nullptr};
  static QApplication Application(Argc, Argv);
  // Qt adopts the environment's locale; the checks read numbers back in the C locale.
  std::setlocale(LC_ALL, "C");
}
