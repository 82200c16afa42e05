// Paints controls into images, off screen: for tests, benchmarks and screenshots.
#pragma once

#include <QImage>

class TControl;

// The control as it paints itself now, Width x Height logical pixels at the given device pixel
// ratio; a windowed control brings its children along.
QImage GrabControl(TControl& Control, qreal DevicePixelRatio = 1);
