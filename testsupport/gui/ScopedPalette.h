// The desktop's colours set for one test, and the previous ones back on every way out of it, so
// that a failed assertion cannot leave a dark palette to the tests after it.
#pragma once

#include <QApplication>
#include <QPalette>

class TScopedPalette {
 public:
  explicit TScopedPalette(const QPalette& Palette) : FSaved(QApplication::palette()) {
    QApplication::setPalette(Palette);
  }
  ~TScopedPalette() { QApplication::setPalette(FSaved); }
  TScopedPalette(const TScopedPalette&) = delete;
  TScopedPalette& operator=(const TScopedPalette&) = delete;

 private:
  QPalette FSaved;
};
