/*
 * Takes pictures of controls off screen: a windowed control is grabbed through its widget, any
 * other paints itself onto an image made here.
 */
#include "Rendering.h"

#include "Controls.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

QImage GrabControl(TControl& Control, qreal DevicePixelRatio) {
  if (auto* Windowed = dynamic_cast<TWinControl*>(&Control))
    return Windowed->Widget()->grab().toImage();
  auto& Graphic = static_cast<TGraphicControl&>(Control);
  // Sizes round to whole device pixels: width 65 at ratio 1.5 is 97.5, giving 98.
  QImage Image(static_cast<int>(std::lround(Control.Width() * DevicePixelRatio)),
               static_cast<int>(std::lround(Control.Height() * DevicePixelRatio)),
               QImage::Format_RGB32);
  Image.setDevicePixelRatio(DevicePixelRatio);
  Image.fill(Qt::magenta);  // anything left unpainted shows
  QPainter Painter(&Image);
  TCanvas Canvas(Painter);
  Graphic.Paint(Canvas);
  return Image;
}
