// Conversions between the class layer's types and Qt's; used inside the platform only.
#pragma once

#include "Types.h"

#include <QColor>
#include <QFont>
#include <QString>

inline QColor ToQColor(TColor Color) {
  const TColor Rgb = ColorToRGB(Color);
  return QColor(static_cast<int>(Rgb & 0xFF), static_cast<int>(Rgb >> 8 & 0xFF),
                static_cast<int>(Rgb >> 16 & 0xFF));
}

QFont ToQFont(const TFont& Font);

inline QString ToQString(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
