#include "Types.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace {

TColor FromQColor(const QColor& Color) {
  return static_cast<TColor>(Color.red()) | static_cast<TColor>(Color.green()) << 8 |
         static_cast<TColor>(Color.blue()) << 16;
}

}  // namespace

// System colours follow the desktop theme through the application palette:
//   scroll bar, button face -> Button         button shadow    -> Dark
//   window                  -> Base           button highlight -> Light
//   window text             -> WindowText     button text      -> ButtonText
//   highlight               -> Highlight      highlight text   -> HighlightedText
//   gray text               -> disabled Text
TColor GetSysColor(int Index) {
  const QPalette Palette = QApplication::palette();
  switch (Index) {
    case COLOR_SCROLLBAR:
    case COLOR_BTNFACE:
      return FromQColor(Palette.color(QPalette::Active, QPalette::Button));
    case COLOR_WINDOW:
      return FromQColor(Palette.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT:
      return FromQColor(Palette.color(QPalette::Active, QPalette::WindowText));
    case COLOR_HIGHLIGHT:
      return FromQColor(Palette.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
      return FromQColor(Palette.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_BTNSHADOW:
      return FromQColor(Palette.color(QPalette::Active, QPalette::Dark));
    case COLOR_GRAYTEXT:
      return FromQColor(Palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT:
      return FromQColor(Palette.color(QPalette::Active, QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT:
      return FromQColor(Palette.color(QPalette::Active, QPalette::Light));
    default:
      return clBlack;
  }
}

TColor ColorToRGB(TColor Color) {
  return (Color & 0xFF000000u) != 0 ? GetSysColor(static_cast<int>(Color & 0xFFu)) : Color;
}

int GetSystemMetrics(int Index) {
  switch (Index) {
    case SM_CXVSCROLL:
    case SM_CYVSCROLL:
      return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYMENU:
      return 19;  // the classic one-line menu bar, whatever the style, so layouts stay put
    default:
      return 0;
  }
}
