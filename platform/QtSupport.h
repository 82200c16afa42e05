// Conversions between the class layer's types and Qt's; used inside the platform only.
#pragma once

#include "Types.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <utility>

inline QColor ToQColor(TColor Color) {
  const TColor Rgb = ColorToRGB(Color);
  return QColor(static_cast<int>(Rgb & 0xFF), static_cast<int>(Rgb >> 8 & 0xFF),
                static_cast<int>(Rgb >> 16 & 0xFF));
}

QFont ToQFont(const TFont& Font);

// Ends the program over the exception being handled (call it in a catch block): its message on
// standard error as "<program>: <message>", then exit status 1.
[[noreturn]] void TerminateOnException() noexcept;

// Runs platform code for an event the window system dispatches. Qt cannot carry an exception
// back through its event loop to the program's entry, so one that escapes ends the program here.
template <class F>
void Dispatch(F&& Code) noexcept {
  try {
    std::forward<F>(Code)();
  } catch (...) {
    TerminateOnException();
  }
}

inline QString ToQString(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
