// Fixed desktop colours for the widget tests, so that system colours are the same everywhere.
// The application object comes from the GUI test main.
#include "ScopedPalette.h"
#include "TestColors.h"
#include "TestPalette.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class TFixedPalette : public testing::Environment {
 public:
  void SetUp() override {
    QPalette Palette = QApplication::palette();
    Palette.setColor(QPalette::Button, RgbToQColor(FaceRgb));
    Palette.setColor(QPalette::Dark, RgbToQColor(ShadowRgb));
    Palette.setColor(QPalette::Light, RgbToQColor(HighlightRgb));
    FPalette = std::make_unique<TScopedPalette>(Palette);
  }
  void TearDown() override { FPalette.reset(); }

 private:
  std::unique_ptr<TScopedPalette> FPalette;
};

[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TFixedPalette);

}  // namespace
