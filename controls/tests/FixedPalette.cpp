// Fixed desktop colours for the widget tests, so that system colours are the same everywhere.
// The application object comes from the GUI test main.
#include "TestPalette.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

QColor ToQColor(TColor Rgb) {
  return QColor(static_cast<int>(Rgb & 0xFF), static_cast<int>(Rgb >> 8 & 0xFF),
                static_cast<int>(Rgb >> 16 & 0xFF));
}

class TFixedPalette : public testing::Environment {
 public:
  void SetUp() override {
    QPalette Palette = QApplication::palette();
    Palette.setColor(QPalette::Button, ToQColor(FaceRgb));
    Palette.setColor(QPalette::Dark, ToQColor(ShadowRgb));
    Palette.setColor(QPalette::Light, ToQColor(HighlightRgb));
    QApplication::setPalette(Palette);
  }
};

[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TFixedPalette);

}  // namespace
