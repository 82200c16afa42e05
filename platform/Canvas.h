// A drawing surface in the manner of a GDI device context: brush fills, a one-pixel pen that
// draws up to but not including its end point, and single pixels. Every operation covers whole
// pixels of the control, so drawings stay crisp and gap-free at any display scale.
#pragma once

#include "Types.h"

class QPainter;
class QRect;

struct TBrush {
  TColor Color = clWhite;
};

struct TPen {
  TColor Color = clBlack;
};

class TCanvas {
 public:
  // Draws through Painter, whose origin is the control's top-left pixel.
  explicit TCanvas(QPainter& Painter);

  TBrush Brush;
  TPen Pen;

  void FillRect(const TRect& Rect);
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void SetPixel(int X, int Y, TColor Color);

  // Text in the font, clipped to Rect, on a single line; Flags are Qt alignment flags.
  void TextRect(const TRect& Rect, const std::string& Text, const TFont& Font, int Flags);

 private:
  void Fill(long long X, long long Y, long long W, long long H, TColor Color);
  QRect VisibleRect() const;

  QPainter& FPainter;
  int FPenX = 0;
  int FPenY = 0;
};
