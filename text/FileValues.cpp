/*
 * Turns times and readings into file text, and such times back into numbers. AppendUtcTime and
 * ParseUtcMs share one fixed-width layout, so the parser can check separators by position and
 * needs no scanning. AppendPadded writes the digit groups of that layout and Digits reads them.
 * Readings go through to_chars, which ignores the locale.
 */
#include "FileValues.h"

#include <charconv>
#include <cmath>

namespace {

// Value zero-padded to Width digits; Value must fit.
void AppendPadded(std::string& Out, unsigned Value, int Width) {
  // Width may be at most 8. Digits fill from the right, lowest first: 7 at width 3 gives 007.
  char Digits[8];
  for (int Index = Width - 1; Index >= 0; --Index) {
    Digits[Index] = static_cast<char>('0' + Value % 10u);
    Value /= 10u;
  }
  Out.append(Digits, static_cast<std::size_t>(Width));
}

// Refuses signs and blanks as well as short text. Value may hold a partial number after a failure.
bool Digits(std::string_view Text, std::size_t At, std::size_t Count, int& Value) {
  if (At + Count > Text.size()) return false;
  Value = 0;
  for (std::size_t I = At; I < At + Count; ++I) {
    if (Text[I] < '0' || Text[I] > '9') return false;
    Value = Value * 10 + (Text[I] - '0');
  }
  return true;
}

}  // namespace

void AppendUtcTime(std::string& Out, std::chrono::system_clock::time_point Time) {
  using namespace std::chrono;
  // floor goes to the earlier value before the epoch too: 1 ms before it is 23:59:59.999 on
  // 1969-12-31, where truncation towards zero would leave a negative time of day.
  const auto Millis = floor<milliseconds>(Time);
  const auto Day = floor<days>(Millis);
  const year_month_day Date(Day);
  const hh_mm_ss<milliseconds> Clock(Millis - Day);
  const int Year = static_cast<int>(Date.year());
  if (Year < 0) Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Year < 0 ? -Year : Year),
               Year > 9999 || Year < -9999 ? 5 : 4);
  Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Date.month()), 2);
  Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Date.day()), 2);
  Out += 'T';
  AppendPadded(Out, static_cast<unsigned>(Clock.hours().count()), 2);
  Out += ':';
  AppendPadded(Out, static_cast<unsigned>(Clock.minutes().count()), 2);
  Out += ':';
  AppendPadded(Out, static_cast<unsigned>(Clock.seconds().count()), 2);
  Out += '.';
  AppendPadded(Out, static_cast<unsigned>(Clock.subseconds().count()), 3);
  Out += 'Z';
}

std::optional<int64_t> ParseUtcMs(std::string_view Text) {
  // The recorder writes a sign and a fifth digit only for years it cannot meet in practice.
  std::size_t At = 0;
  const bool Negative = !Text.empty() && Text[0] == '-';
  if (Negative) At = 1;
  // The length without the sign decides the year's width: 4 or 5 digits plus 20 further
  // characters. This also makes Rest exactly 20 long, so the indexes up to 19 below are in range.
  const std::size_t YearDigits = Text.size() - At == 24 ? 4 : Text.size() - At == 25 ? 5 : 0;
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milli = 0;
  if (YearDigits == 0 || !Digits(Text, At, YearDigits, Year)) return std::nullopt;
  // A fifth digit is taken only where the writer needs one: 02024 is refused.
  if (YearDigits == 5 && Year < 10000) return std::nullopt;
  At += YearDigits;
  const std::string_view Rest = Text.substr(At);
  if (Rest[0] != '-' || Rest[3] != '-' || Rest[6] != 'T' || Rest[9] != ':' || Rest[12] != ':' ||
      Rest[15] != '.' || Rest[19] != 'Z')
    return std::nullopt;
  if (!Digits(Rest, 1, 2, Month) || !Digits(Rest, 4, 2, Day) || !Digits(Rest, 7, 2, Hour) ||
      !Digits(Rest, 10, 2, Minute) || !Digits(Rest, 13, 2, Second) || !Digits(Rest, 16, 3, Milli))
    return std::nullopt;
  if (Hour > 23 || Minute > 59 || Second > 59) return std::nullopt;
  using namespace std::chrono;
  const year_month_day Date{year(Negative ? -Year : Year), month(static_cast<unsigned>(Month)),
                            day(static_cast<unsigned>(Day))};
  // Catches days such as 30 February, which the conversion to sys_days would not reject.
  if (!Date.ok()) return std::nullopt;
  const int64_t Days = static_cast<int64_t>(sys_days(Date).time_since_epoch().count());
  // 1970-01-02T00:00:01.500Z gives 86,400,000 + 1,000 + 500 = 86,401,500. Days is negative before
  // the epoch while the time of day still adds, so the last millisecond of 1969 gives -1.
  return Days * 86'400'000 + ((Hour * 60 + Minute) * 60 + Second) * int64_t{1000} + Milli;
}

void AppendRawReading(std::string& Out, double Reading) {
  if (std::isnan(Reading)) {
    Out += "NaN";
    return;
  }
  if (std::isinf(Reading)) {
    Out += Reading > 0 ? "+Inf" : "-Inf";
    return;
  }
  char Buffer[32];
  // The shortest form of any double fits in 32 characters, so the error code is not looked at.
  // to_chars adds no terminating null; the length comes from End.
  const char* const End = std::to_chars(Buffer, Buffer + sizeof Buffer, Reading).ptr;
  Out.append(Buffer, static_cast<std::size_t>(End - Buffer));
}
