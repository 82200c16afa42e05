// Basic types of the class layer: colours, rectangles, fonts and the enumerations the controls
// publish. Nothing here depends on Qt.
#pragma once

#include "Colors.h"

#include <cstdint>
#include <functional>
#include <string>

// The current RGB value of a system colour (0x00BBGGRR); black for an index the desktop has no
// colour for. Needs the application object.
TColor GetSysColor(int Index);
// System colours resolved through GetSysColor (by their low byte); RGB values unchanged.
TColor ColorToRGB(TColor Color);

constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CYMENU = 15;
// Sizes of the desktop's widgets, in logical pixels; 0 for an unknown index.
int GetSystemMetrics(int Index);

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;   // exclusive
  int Bottom = 0;  // exclusive
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// An enumeration value and the name a form description gives it. Each enumeration has one
// table of these beside it, which the form reader looks names up in.
template <class E>
struct TEnumName {
  E Value;
  const char* Name;
};

enum TAlign : std::uint8_t { alNone, alTop, alLeft, alClient };
inline constexpr TEnumName<TAlign> AlignNames[] = {
    {alNone, "alNone"}, {alTop, "alTop"}, {alLeft, "alLeft"}, {alClient, "alClient"}};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
inline constexpr TEnumName<TAlignment> AlignmentNames[] = {
    {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};

enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
inline constexpr TEnumName<TTextLayout> TextLayoutNames[] = {
    {tlTop, "tlTop"}, {tlCenter, "tlCenter"}, {tlBottom, "tlBottom"}};

enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised };
inline constexpr TEnumName<TBevelCut> BevelCutNames[] = {
    {bvNone, "bvNone"}, {bvLowered, "bvLowered"}, {bvRaised, "bvRaised"}};

enum TPosition : std::uint8_t { poDesigned, poScreenCenter };
inline constexpr TEnumName<TPosition> PositionNames[] = {{poDesigned, "poDesigned"},
                                                         {poScreenCenter, "poScreenCenter"}};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
inline constexpr TEnumName<TFontStyle> FontStyleNames[] = {{fsBold, "fsBold"},
                                                           {fsItalic, "fsItalic"},
                                                           {fsUnderline, "fsUnderline"},
                                                           {fsStrikeOut, "fsStrikeOut"}};

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels, as the form description gives it
  TColor Color = clWindowText;
  std::uint8_t Style = 0;  // TFontStyle bits
  friend bool operator==(const TFont&, const TFont&) = default;
};

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
