// Basic types of the class layer: colours, rectangles, fonts and the enumerations the controls
// publish. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using TColor = std::uint32_t;

// Low byte red, then green, then blue. A non-zero top byte marks a system colour whose index is
// the low byte.
constexpr TColor clBlack = 0x00000000;
constexpr TColor clMaroon = 0x00000080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clGray = 0x00808080;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clLime = 0x0000FF00;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor clSystemColor = 0x80000000;
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;

constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;

// The current RGB value of a system colour (0x00BBGGRR); black for an index the desktop has no
// colour for. Needs the application object.
TColor GetSysColor(int Index);
// System colours resolved through GetSysColor (by their low byte); RGB values unchanged.
TColor ColorToRGB(TColor Color);

constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYVSCROLL = 20;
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

enum TAlign : std::uint8_t { alNone, alTop, alLeft, alClient };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised };
enum TPosition : std::uint8_t { poDesigned, poScreenCenter };

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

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
