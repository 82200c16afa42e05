// Checks of texts in the general real form: "%.15g" with the user's decimal separator, an
// upper-case 'E', no '+' and no leading zeros in the exponent.
#pragma once

#include "FuzzInput.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct TDecimalText {
  bool Negative = false;
  std::string Digits;      // integer part and fraction, without the separator
  int FractionDigits = 0;  // how many of Digits follow the separator
  bool HasExponent = false;
  int Exponent = 0;
};

// Splits Text, or nothing when it breaks the form: an optional '-', an integer part without
// leading zeros, a fraction without trailing zeros, in exponent form a single non-zero integer
// digit and an exponent "E", optional '-', no leading zero; at most 15 significant digits.
inline std::optional<TDecimalText> ParseGeneralText(std::string_view Text,
                                                    std::string_view Separator) {
  const auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  TDecimalText Result;
  std::size_t At = 0;
  if (At < Text.size() && Text[At] == '-') {
    Result.Negative = true;
    ++At;
  }
  const std::size_t IntegerStart = At;
  while (At < Text.size() && IsDigit(Text[At])) Result.Digits += Text[At++];
  const std::size_t IntegerDigits = At - IntegerStart;
  if (IntegerDigits == 0 || (IntegerDigits > 1 && Text[IntegerStart] == '0')) return std::nullopt;
  if (Text.substr(At, Separator.size()) == Separator) {
    At += Separator.size();
    const std::size_t FractionStart = At;
    while (At < Text.size() && IsDigit(Text[At])) Result.Digits += Text[At++];
    Result.FractionDigits = static_cast<int>(At - FractionStart);
    if (Result.FractionDigits == 0 || Text[At - 1] == '0') return std::nullopt;
  }
  if (At < Text.size() && Text[At] == 'E') {
    ++At;
    Result.HasExponent = true;
    const bool NegativeExponent = At < Text.size() && Text[At] == '-';
    if (NegativeExponent) ++At;
    if (At == Text.size() || Text[At] == '0') return std::nullopt;
    for (; At < Text.size() && IsDigit(Text[At]); ++At) {
      if (Result.Exponent > 1000) return std::nullopt;
      Result.Exponent = Result.Exponent * 10 + (Text[At] - '0');
    }
    if (NegativeExponent) Result.Exponent = -Result.Exponent;
    if (IntegerDigits != 1 || Text[IntegerStart] == '0') return std::nullopt;
  }
  if (At != Text.size()) return std::nullopt;
  const std::size_t FirstSignificant = Result.Digits.find_first_not_of('0');
  if (FirstSignificant != std::string::npos && Result.Digits.size() - FirstSignificant > 15)
    return std::nullopt;
  return Result;
}

// "%.15g" from the C library, brought to the form above.
inline std::string CGeneralForm(double Value, std::string_view Separator) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.15g", Value);
  std::string Text;
  const char* Cursor = Buffer;
  for (; *Cursor != '\0' && *Cursor != 'e'; ++Cursor) {
    if (*Cursor == '.')
      Text += Separator;
    else
      Text += *Cursor;
  }
  if (*Cursor == 'e') {
    Text += 'E';
    ++Cursor;
    if (*Cursor == '-') Text += '-';
    ++Cursor;
    while (Cursor[0] == '0' && Cursor[1] != '\0') ++Cursor;
    Text += Cursor;
  }
  return Text;
}

// Text is Value in general form: the words for the values that are not finite; else the form
// above, reading back (separator replaced, C locale) as Value rounded to 15 significant digits,
// in exponent form exactly when "%.15g" chooses it, and digit for digit what "%.15g" writes.
inline void CheckGeneralForm(double Value, std::string_view Separator, std::string_view Text) {
  if (std::isnan(Value)) {
    FUZZ_REQUIRE(Text == "NaN");
    return;
  }
  if (std::isinf(Value)) {
    FUZZ_REQUIRE(Text == (Value > 0.0 ? "+Inf" : "-Inf"));
    return;
  }
  const std::optional<TDecimalText> Parsed = ParseGeneralText(Text, Separator);
  FUZZ_REQUIRE(Parsed.has_value());
  FUZZ_REQUIRE(Parsed->Negative == static_cast<bool>(std::signbit(Value)));

  std::string Plain(Text);
  if (const std::size_t At = Plain.find(Separator); At != std::string::npos)
    Plain.replace(At, Separator.size(), ".");
  const double ReadBack = std::strtod(Plain.c_str(), nullptr);

  // "%.14e" rounds to 15 significant digits and shows the decimal exponent "%g" decides on.
  char Rounded[64];
  std::snprintf(Rounded, sizeof Rounded, "%.14e", Value);
  const double Expected = std::strtod(Rounded, nullptr);
  FUZZ_REQUIRE(ReadBack == Expected);
  FUZZ_REQUIRE(std::signbit(ReadBack) == std::signbit(Expected));
  const int DecimalExponent = std::atoi(std::strchr(Rounded, 'e') + 1);
  FUZZ_REQUIRE(Parsed->HasExponent == (DecimalExponent < -4 || DecimalExponent >= 15));

  FUZZ_REQUIRE(Text == CGeneralForm(Value, Separator));
}
