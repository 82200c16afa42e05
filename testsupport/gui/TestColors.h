// RGB colours of the class layer (0x00BBGGRR) to and from Qt's, written apart from the
// platform's own conversion so that tests do not check it against itself.
#pragma once

#include "Colors.h"

#include <QColor>
#include <QImage>

inline QColor RgbToQColor(TColor Rgb) {
  return QColor(static_cast<int>(Rgb & 0xFF), static_cast<int>(Rgb >> 8 & 0xFF),
                static_cast<int>(Rgb >> 16 & 0xFF));
}

inline TColor PixelRgb(const QImage& Image, int X, int Y) {
  const QRgb Pixel = Image.pixel(X, Y);
  return static_cast<TColor>(qRed(Pixel)) | static_cast<TColor>(qGreen(Pixel)) << 8 |
         static_cast<TColor>(qBlue(Pixel)) << 16;
}
