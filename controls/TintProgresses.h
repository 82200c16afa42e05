// TTintProgress: a windowless bar showing Position between Min and Max, shaded across its
// thickness from one tint colour, inside a sunken border of BorderWidth rings.
#pragma once

#include "BarMath.h"
#include "Controls.h"

#include <cstdint>
#include <vector>

enum TOrientation : std::uint8_t { toUp, toDown, toLeft, toRight };

class TTintProgress : public TGraphicControl {
 public:
  // 150 pixels wide, as high as a scroll bar is wide; Min 0, Max 100, Position 0, growing to
  // the right inside one ring, tinted blue.
  explicit TTintProgress(TComponent* AOwner);

  // Every setter stores and asks for a repaint only when the value changes. Changing a bound
  // leaves Position as it is; a Position beyond Max then shows a full bar.
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  // A value below Min stores Min, else one above Max stores Max (with Min > Max, Max for
  // every value not below Min).
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation Value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  // Reads back as RGB: a system colour (any non-zero top byte) is resolved when written.
  TColor Tint() const { return FShades[2]; }
  void SetTint(TColor Value);
  const TShadeTable& Shades() const { return FShades; }

 protected:
  void Paint(TCanvas& Canvas) override;
  bool Opaque() const override { return true; }

 private:
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  TOrientation FOrientation = toRight;
  int FBorderWidth = 1;
  TShadeTable FShades{};
  bool FShadesValid = false;
  // The shade of each line across a thickness of FLines.size() pixels, kept between paints.
  std::vector<TColor> FLines;
};
