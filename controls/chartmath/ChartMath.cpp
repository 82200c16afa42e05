#include "ChartMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t ColumnLimit = std::int64_t{1} << 62;

// A product of two 64-bit numbers, exactly: no 128-bit type on every compiler the chart builds
// with.
struct TWide {
  std::uint64_t Hi = 0;
  std::uint64_t Lo = 0;
};

TWide Multiply(std::uint64_t A, std::uint64_t B) {
  const std::uint64_t Mask = 0xffffffffu;
  const std::uint64_t LL = (A & Mask) * (B & Mask);
  const std::uint64_t LH = (A & Mask) * (B >> 32);
  const std::uint64_t HL = (A >> 32) * (B & Mask);
  const std::uint64_t HH = (A >> 32) * (B >> 32);
  const std::uint64_t Middle = (LL >> 32) + (LH & Mask) + (HL & Mask);
  return {HH + (LH >> 32) + (HL >> 32) + (Middle >> 32), (Middle << 32) | (LL & Mask)};
}

bool Less(TWide A, TWide B) { return A.Hi != B.Hi ? A.Hi < B.Hi : A.Lo < B.Lo; }

// N / D for N.Hi < D, so the quotient fits 64 bits: one bit at a time, as on paper.
void Divide(TWide N, std::uint64_t D, std::uint64_t& Quotient, std::uint64_t& Rest) {
  if (N.Hi == 0) {
    Quotient = N.Lo / D;
    Rest = N.Lo % D;
    return;
  }
  std::uint64_t R = N.Hi;
  std::uint64_t Q = 0;
  for (int Bit = 63; Bit >= 0; --Bit) {
    const bool Carry = (R >> 63) != 0;
    R = (R << 1) | ((N.Lo >> Bit) & 1u);
    Q <<= 1;
    // With the carry R stands for 2^64 + R, above D; the wrapped difference is the true one.
    if (Carry || R >= D) {
      R -= D;
      Q |= 1u;
    }
  }
  Quotient = Q;
  Rest = R;
}

std::uint64_t Magnitude(std::int64_t X) {
  return X < 0 ? 0 - static_cast<std::uint64_t>(X) : static_cast<std::uint64_t>(X);
}

// X modulo S in [0, S), also for a negative X.
std::uint64_t FloorMod(std::int64_t X, std::uint64_t S) {
  if (X >= 0) return static_cast<std::uint64_t>(X) % S;
  const std::uint64_t R = Magnitude(X) % S;
  return R == 0 ? 0 : S - R;
}

// 10^N for N from 0 to 308, each the product of N tens rounded after every step (exact to
// 10^22), worked out by the compiler, which rounds as the machine does.
constexpr int MaxPower = 308;
constexpr std::array<double, MaxPower + 1> PowersOfTen = [] {
  std::array<double, MaxPower + 1> Table{};
  Table[0] = 1;
  for (int N = 1; N <= MaxPower; ++N) Table[N] = Table[N - 1] * 10;
  return Table;
}();

// The double N × 10^K.
double Decimal(std::int64_t N, int K) {
  const auto Digits = static_cast<double>(N);
  return K < 0 ? Digits / PowersOfTen[-K] : Digits * PowersOfTen[K];
}

std::string DecimalText(std::int64_t N, int K, std::string_view Separator) {
  std::string Digits = std::to_string(Magnitude(N));
  std::string Text = N < 0 ? "-" : "";
  if (N != 0 && (K < -12 || K > 12)) {
    // Scientific: the digits with their trailing zeros moved into the exponent.
    const int Exponent = K + static_cast<int>(Digits.size()) - 1;
    while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
    Text += Digits[0];
    if (Digits.size() > 1) Text.append(Separator).append(Digits, 1);
    return Text + "e" + std::to_string(Exponent);
  }
  if (K >= 0) return Text + Digits + (N == 0 ? "" : std::string(static_cast<size_t>(K), '0'));
  const auto Decimals = static_cast<size_t>(-K);
  if (Digits.size() <= Decimals) Digits.insert(0, Decimals + 1 - Digits.size(), '0');
  Text.append(Digits, 0, Digits.size() - Decimals).append(Separator);
  return Text.append(Digits, Digits.size() - Decimals);
}

std::string TwoDigits(std::uint64_t N) { return (N < 10 ? "0" : "") + std::to_string(N); }

constexpr std::uint64_t Second = 1000000;
constexpr std::uint64_t Day = 86400 * Second;

std::string TimeText(std::int64_t T, const TTimeLabels& Labels) {
  if (Labels.Kind == tkWallClock) {
    const std::uint64_t Offset = FloorMod(Labels.OffsetMs, Day / 1000) * 1000;
    const std::uint64_t S = (FloorMod(T, Day) + Offset) % Day / Second;
    return TwoDigits(S / 3600) + ":" + TwoDigits(S / 60 % 60) + ":" + TwoDigits(S % 60);
  }
  // Wraps only for times 2^63 µs apart; modular since C++20, so never undefined.
  const auto Elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(T) -
                                                 static_cast<std::uint64_t>(Labels.OriginUs));
  const std::uint64_t S = Magnitude(Elapsed) / Second;
  std::string Text = Elapsed < 0 ? "-" : "";
  if (S >= 3600)
    Text += std::to_string(S / 3600) + ":" + TwoDigits(S / 60 % 60);
  else
    Text += std::to_string(S / 60);
  return Text + ":" + TwoDigits(S % 60);
}

// The steps of the time axis below a day, in seconds.
constexpr std::uint64_t TimeSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                       600, 900, 1800, 3600, 7200, 10800, 21600, 43200};

}  // namespace

double ChartValue(double Scale, double Offset, float Reading) {
  // The target builds with -ffp-contract=off: the product is rounded before the sum.
  const double Product = Scale * static_cast<double>(Reading);
  return Product + Offset;
}

int ValueRow(double Value, double Lo, double Hi, int Height) {
  if (std::isnan(Value) || !(Lo < Hi) || !std::isfinite(Hi - Lo)) return RowLimit;
  if (Height <= 1) return 0;
  double Row = Hi - Value;
  Row = Row / (Hi - Lo);
  Row = Row * static_cast<double>(Height - 1);
  Row = std::floor(Row + 0.5);
  if (Row < -RowLimit) return -RowLimit;
  if (Row > RowLimit) return RowLimit;
  return static_cast<int>(Row);
}

std::int64_t JoinRow(std::int64_t Y0, std::int64_t Y1, std::int64_t C, std::int64_t C2,
                     std::int64_t K) {
  if (K <= C || C2 <= C) return Y0;
  if (K >= C2) return Y1;
  const std::uint64_t Span = static_cast<std::uint64_t>(C2) - static_cast<std::uint64_t>(C);
  const std::uint64_t Along = static_cast<std::uint64_t>(K) - static_cast<std::uint64_t>(C);
  std::uint64_t Q = 0, R = 0;
  // |Y1 - Y0| <= 2^31 and Along < Span: the quotient is at most |Y1 - Y0|.
  Divide(Multiply(Magnitude(Y1 - Y0), Along), Span, Q, R);
  if (R >= Span - R) ++Q;  // halves away from zero
  const auto Step = static_cast<std::int64_t>(Q);
  return Y1 < Y0 ? Y0 - Step : Y0 + Step;
}

std::int64_t TimeColumn(std::int64_t T, std::int64_t From, std::int64_t To, int Width) {
  if (Width <= 0 || To <= From) return 0;
  const std::uint64_t Span = static_cast<std::uint64_t>(To) - static_cast<std::uint64_t>(From);
  const bool Before = T < From;
  const std::uint64_t Distance =
      Before ? static_cast<std::uint64_t>(From) - static_cast<std::uint64_t>(T)
             : static_cast<std::uint64_t>(T) - static_cast<std::uint64_t>(From);
  const TWide Product = Multiply(Distance, static_cast<std::uint64_t>(Width));
  std::uint64_t Q = 0, R = 0;
  if (Product.Hi >= Span) {
    Q = std::numeric_limits<std::uint64_t>::max();
  } else {
    Divide(Product, Span, Q, R);
    if (Before && R != 0) ++Q;  // floor of a negative quotient
  }
  const std::int64_t Column =
      Q >= static_cast<std::uint64_t>(ColumnLimit) ? ColumnLimit : static_cast<std::int64_t>(Q);
  return Before ? -Column : Column;
}

TValueRange AutoRange(double Min, double Max) {
  if (std::isnan(Min) || std::isnan(Max) || Min > Max) return {-1, 1};
  const double Limit = std::numeric_limits<double>::max() / 4;
  Min = std::clamp(Min, -Limit, Limit);
  Max = std::clamp(Max, -Limit, Limit);
  if (Min < Max) {
    const double Margin = (Max - Min) / 20;
    return {Min - Margin, Max + Margin};
  }
  const double V = Min;
  const double A = std::fabs(V);
  if (A < 1e-300) return {V - 1, V + 1};
  // The largest power of ten at most A, from the same table as the ticks.
  int K = 0;
  if (A >= 1) {
    while (K < MaxPower && PowersOfTen[K + 1] <= A) ++K;
  } else {
    while (1 / PowersOfTen[-K] > A) --K;
  }
  const double P = K >= 0 ? PowersOfTen[K] : 1 / PowersOfTen[-K];
  return {V - P, V + P};
}

std::vector<TValueTick> ValueTicks(double Lo, double Hi, int MaxTicks,
                                   std::string_view DecimalSeparator) {
  std::vector<TValueTick> Ticks;
  if (MaxTicks < 1 || !(Lo < Hi) || !std::isfinite(Hi - Lo)) return Ticks;
  // Multiples N of the unit 10^K stay below 2^53, so neighbouring ticks are distinct doubles.
  const double Exact = 9007199254740992.0 - 16;
  const double Reach = std::max(std::fabs(Lo), std::fabs(Hi));
  for (int K = -300; K <= MaxPower - 1; ++K) {
    const double Unit = K < 0 ? 1 / PowersOfTen[-K] : PowersOfTen[K];
    if (Reach / Unit >= Exact) continue;
    for (const std::int64_t M : {1, 2, 5}) {
      const double Step = static_cast<double>(M) * Unit;
      // Far too many ticks: skip before counting them one by one.
      if ((Hi - Lo) / Step > MaxTicks + 2.0) continue;
      const auto Tick = [&](std::int64_t I) { return Decimal(I * M, K); };
      auto First = static_cast<std::int64_t>(std::ceil(Lo / Step));
      auto Last = static_cast<std::int64_t>(std::floor(Hi / Step));
      // The quotients above are rounded; the ticks' own doubles decide.
      while (Tick(First - 1) >= Lo) --First;
      while (Tick(First) < Lo) ++First;
      while (Tick(Last + 1) <= Hi) ++Last;
      while (Tick(Last) > Hi) --Last;
      if (Last - First + 1 > MaxTicks) continue;
      for (std::int64_t I = First; I <= Last; ++I)
        Ticks.push_back({Tick(I), DecimalText(I * M, K, DecimalSeparator)});
      return Ticks;
    }
  }
  return Ticks;
}

std::vector<TTimeTick> TimeTicks(std::int64_t FromUs, std::int64_t ToUs, int Width,
                                 int MinSpacingPx, const TTimeLabels& Labels) {
  std::vector<TTimeTick> Ticks;
  if (Width < 1 || ToUs <= FromUs) return Ticks;
  const std::uint64_t Span = static_cast<std::uint64_t>(ToUs) - static_cast<std::uint64_t>(FromUs);
  const TWide Needed = Multiply(static_cast<std::uint64_t>(std::max(MinSpacingPx, 1)), Span);
  const auto Fits = [&](std::uint64_t Step) {
    return !Less(Multiply(Step, static_cast<std::uint64_t>(Width)), Needed);
  };
  std::uint64_t Step = 0;
  for (const std::uint64_t S : TimeSteps)
    if (Fits(S * Second)) {
      Step = S * Second;
      break;
    }
  for (std::uint64_t Days = 1;
       Step == 0 && Days <= std::numeric_limits<std::uint64_t>::max() / Day / 5; Days *= 10)
    for (const std::uint64_t M : {1, 2, 5})
      if (Step == 0 && Fits(M * Days * Day)) Step = M * Days * Day;
  if (Step == 0) return Ticks;

  // Where From stands in the step's cycle of label time.
  const std::uint64_t A = FloorMod(FromUs, Step);
  std::uint64_t Phase = 0;
  if (Labels.Kind == tkWallClock) {
    const std::uint64_t B = FloorMod(Labels.OffsetMs, Step / 1000) * 1000;
    Phase = A >= Step - B ? A - (Step - B) : A + B;
  } else {
    const std::uint64_t B = FloorMod(Labels.OriginUs, Step);
    Phase = A >= B ? A - B : A + (Step - B);
  }
  std::uint64_t Ahead = Phase == 0 ? 0 : Step - Phase;  // from From to the first tick
  while (Ahead < Span) {
    const auto T = static_cast<std::int64_t>(static_cast<std::uint64_t>(FromUs) + Ahead);
    Ticks.push_back({T, static_cast<int>(TimeColumn(T, FromUs, ToUs, Width)), TimeText(T, Labels)});
    if (Span - Ahead <= Step) break;
    Ahead += Step;
  }
  return Ticks;
}

const std::array<TPixel, 16>& TracePalette() {
  static constexpr std::array<TPixel, 16> Palette = {
      0xff1f4fbf,  // blue
      0xffd01c1c,  // red
      0xff10802c,  // green
      0xffc26200,  // orange
      0xffe600a8,  // magenta
      0xff008fb2,  // cyan
      0xff8300b2,  // purple
      0xff7a6e1f,  // olive
      0xffcc005f,  // crimson
      0xff003666,  // navy
      0xff0f8a71,  // teal
      0xff7a1f49,  // wine
      0xff662200,  // brown
      0xff0000e6,  // pure blue
      0xff666666,  // grey
      0xff000000,  // black
  };
  return Palette;
}
