#include "TriggerCondition.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace {

struct TToken {
  std::string_view Text;
  std::size_t Column = 0;  // from 1
};

bool IsSpace(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r';
}

bool IsOperator(char Character) { return Character == '<' || Character == '>'; }

// Words, numbers and names run up to a space or an operator; each operator is a token itself.
std::vector<TToken> Tokens(std::string_view Text) {
  std::vector<TToken> Result;
  // Columns count characters, not the bytes of a UTF-8 name.
  const auto ColumnOf = [&Text](std::size_t Byte) {
    std::size_t Column = 1;
    for (std::size_t Each = 0; Each < Byte; ++Each)
      if ((static_cast<unsigned char>(Text[Each]) & 0xC0) != 0x80) ++Column;
    return Column;
  };
  for (std::size_t At = 0; At < Text.size();) {
    if (IsSpace(Text[At])) {
      ++At;
      continue;
    }
    std::size_t End = At + 1;
    if (!IsOperator(Text[At]))
      while (End < Text.size() && !IsSpace(Text[End]) && !IsOperator(Text[End])) ++End;
    Result.push_back({Text.substr(At, End - At), ColumnOf(At)});
    At = End;
  }
  return Result;
}

std::optional<int> ChannelNumber(std::string_view Text) {
  if (Text.starts_with("ch")) Text.remove_prefix(2);
  int Channel = -1;
  const auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Channel);
  if (Text.empty() || Code != std::errc() || End != Text.data() + Text.size() || Channel < 0 ||
      Channel >= ChannelCount)
    return std::nullopt;
  return Channel;
}

std::string Quoted(std::string_view Text) { return "'" + std::string(Text) + "'"; }

}  // namespace

bool ParseCondition(std::string_view Text, const TChannelTable& Table, TTriggerCondition& Condition,
                    std::string& Error) {
  const std::vector<TToken> List = Tokens(Text);
  const auto Fail = [&Error](std::size_t Column, const std::string& What) {
    Error = "column " + std::to_string(Column) + ": " + What;
    return false;
  };
  TTriggerCondition Result;
  std::size_t At = 0;
  if (List.empty()) return Fail(1, "a channel or 'alarm' is expected");
  for (;;) {
    const TToken& First = List[At];
    if (IsOperator(First.Text[0]) || First.Text == "or")
      return Fail(First.Column, "a channel or 'alarm' is expected, not " + Quoted(First.Text));
    TConditionTerm Term;
    if (First.Text == "alarm") {
      Term.Text = "alarm";
      ++At;
    } else {
      std::optional<int> Channel = Table.Find(First.Text);
      if (!Channel) Channel = ChannelNumber(First.Text);
      if (!Channel)
        return Fail(First.Column, "no channel " + Quoted(First.Text) +
                                      " (a name from the channel table, ch0-ch127 or 0-127)");
      const TChannelSetup& Setup = Table.Setup(*Channel);
      Term.Column = {*Channel, "", Setup.Scale, Setup.Offset};
      if (++At == List.size() || !IsOperator(List[At].Text[0]))
        return At == List.size()
                   ? Fail(First.Column, "'>' or '<' is expected after " + Quoted(First.Text))
                   : Fail(List[At].Column, "'>' or '<' is expected after " + Quoted(First.Text) +
                                               ", not " + Quoted(List[At].Text));
      const TToken& Operator = List[At];
      Term.Kind = Operator.Text == ">" ? tkAbove : tkBelow;
      if (++At == List.size() || IsOperator(List[At].Text[0]) || List[At].Text == "or")
        return At == List.size()
                   ? Fail(Operator.Column, "a level is expected after " + Quoted(Operator.Text))
                   : Fail(List[At].Column, "a level is expected after " + Quoted(Operator.Text) +
                                               ", not " + Quoted(List[At].Text));
      const TToken& Level = List[At];
      const auto [End, Code] =
          std::from_chars(Level.Text.data(), Level.Text.data() + Level.Text.size(), Term.Level);
      if (Code != std::errc() || End != Level.Text.data() + Level.Text.size() ||
          !std::isfinite(Term.Level))
        return Fail(Level.Column,
                    Quoted(Level.Text) + " is not a level (a number in " + Setup.Unit + ")");
      Term.ChannelName = Table.ColumnName(*Channel);
      Term.Text =
          Term.ChannelName + " " + std::string(Operator.Text) + " " + std::string(Level.Text);
      ++At;
    }
    Result.Terms.push_back(std::move(Term));
    if (At == List.size()) break;
    if (List[At].Text != "or")
      return Fail(List[At].Column, "'or' or the end is expected, not " + Quoted(List[At].Text));
    if (++At == List.size())
      return Fail(List[At - 1].Column, "a channel or 'alarm' is expected after 'or'");
  }
  const std::size_t Start = Text.find_first_not_of(" \t\r\n");
  const std::size_t Last = Text.find_last_not_of(" \t\r\n");
  Result.Text = std::string(Text.substr(Start, Last - Start + 1));
  Condition = std::move(Result);
  return true;
}

namespace {

// Doubles in their order, -inf to +inf, as integers: the next double up is the next integer.
int64_t OrderOf(double Value) {
  int64_t Bits = 0;
  std::memcpy(&Bits, &Value, sizeof Bits);
  return Bits < 0 ? std::numeric_limits<int64_t>::min() - Bits : Bits;
}

double DoubleOf(int64_t Order) {
  const int64_t Bits = Order < 0 ? std::numeric_limits<int64_t>::min() - Order : Order;
  double Value = 0;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

}  // namespace

// The unit of a reading, Scale × volts + Offset rounded after each step, moves with the volts
// one way (rounding keeps order), so "value above Level" holds exactly for the volts beyond one
// double: found here once by halving the doubles, and a scan compares volts alone. For a rising
// scale "above" is volts > the last double at or below the level, "below" volts < the first at
// or above it; a falling scale turns each the other way.
double TConditionWatch::VoltsThreshold(double Scale, double Offset, double Level, bool Above) {
  const auto Unit = [Scale, Offset](double Volts) {
    const double Product = Scale * Volts;
    return Product + Offset;
  };
  // Beyond(volts) is false then true along the doubles for a rising threshold, true then false
  // for a falling one.
  const bool Rising = Above == (Scale > 0);
  const auto Beyond = [&](double Volts) {
    const double Value = Unit(Volts);
    return Above ? Value > Level : Value < Level;
  };
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  // Beyond(-inf) differs from Beyond(+inf) (an infinity in volts is one in the unit, a level
  // is finite): halve between them, Low on the first run's side, High on the other's.
  int64_t Low = OrderOf(-Infinity), High = OrderOf(Infinity);
  while (static_cast<uint64_t>(High) - static_cast<uint64_t>(Low) > 1) {
    const int64_t Middle =
        Low + static_cast<int64_t>((static_cast<uint64_t>(High) - static_cast<uint64_t>(Low)) / 2);
    if (Beyond(DoubleOf(Middle)) == Rising)
      High = Middle;
    else
      Low = Middle;
  }
  // Low is the last double on the first side, High the first on the other.
  return Rising ? DoubleOf(Low) : DoubleOf(High);
}

TConditionWatch::TConditionWatch(TTriggerCondition Condition) : FCondition(std::move(Condition)) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  FScale.fill(1.0);
  FAbove.Level.fill(Infinity);  // nothing is above +inf
  FBelow.Level.fill(-Infinity);
  for (std::size_t Index = 0; Index < FCondition.Terms.size(); ++Index) {
    const TConditionTerm& Term = FCondition.Terms[Index];
    if (Term.Kind == tkAlarm) {
      FAlarmTerms.push_back(Index);
      continue;
    }
    const int Channel = Term.Column.Channel;
    FProbes.push_back({Term.Column.Scale, Term.Column.Offset, Term.Level, Channel,
                       Term.Kind == tkBelow, false, Index});
    if (Channel < 0 || Channel >= ChannelCount) {
      FByChannel = false;
      continue;
    }
    const auto C = static_cast<std::size_t>(Channel);
    const double Scale = Term.Column.Scale, Offset = Term.Column.Offset;
    // Weighed in volts: a falling scale turns a level above into a threshold below.
    if (!(Scale != 0) || !std::isfinite(Scale) || !std::isfinite(Offset)) {
      FByChannel = false;
      continue;
    }
    const bool VoltsAbove = (Term.Kind == tkAbove) == (Scale > 0);
    TSide& Side = VoltsAbove ? FAbove : FBelow;
    const uint64_t Bit = uint64_t{1} << (C % 64);
    const bool Taken = ((FAbove.Has[C / 64] | FBelow.Has[C / 64]) & Bit) != 0;
    if ((Side.Has[C / 64] & Bit) != 0 || (Taken && (FScale[C] != Scale || FOffset[C] != Offset))) {
      FByChannel = false;
      continue;
    }
    Side.Has[C / 64] |= Bit;
    Side.Level[C] = VoltsThreshold(Scale, Offset, Term.Level, Term.Kind == tkAbove);
    Side.Term[C] = Index;
    FScale[C] = Term.Column.Scale;
    FOffset[C] = Term.Column.Offset;
  }
}

std::optional<TConditionWatch::THit> TConditionWatch::Step(const TScanFrame& Frame) {
  if (!Frame.Ok) return std::nullopt;
  std::optional<THit> Hit;
  if (FByChannel) {
    // The channel's crossing comes back in registers; a hit is the rare case.
    if (const TCrossing Crossing = StepByChannel(Frame); Crossing.Term < FCondition.Terms.size())
      Hit = THit{&FCondition.Terms[Crossing.Term], Crossing.Value};
  } else {
    Hit = StepByTerm(Frame);
  }
  if (FAlarmPending) Hit = AlarmFirst(Hit);
  FAlarmPending = false;
  return Hit;
}

// An alarm term typed before the level term that crossed comes first.
std::optional<TConditionWatch::THit> TConditionWatch::AlarmFirst(std::optional<THit> Hit) {
  if (!FAlarmPending || FAlarmTerms.empty()) return Hit;
  const TConditionTerm* Alarm = &FCondition.Terms[FAlarmTerms.front()];
  if (!Hit || Alarm < Hit->Term) return THit{Alarm, std::nullopt};
  return Hit;
}

TConditionWatch::TCrossing TConditionWatch::StepByChannel(const TScanFrame& Frame) {
  static_assert(ChannelCount == 128, "two words of channels");
  TBits CrossAbove{}, CrossBelow{};
  bool Any = false;
  for (std::size_t Word = 0; Word < 2; ++Word) {
    uint64_t Known = 0, Above = 0, Below = 0;
    // From the word's last channel down, each shifted in at the bottom: shifts by a constant.
    // As ToColumnUnit rounds a reading: once after the product, once after the sum (a plain
    // volts column gives the reading itself; -0 turning +0 changes no comparison). A NaN
    // leaves a channel standing as it was.
#if defined(__SSE2__)
    // Four channels a step, two to a register: the same IEEE comparisons, lane by lane. Loads
    // take no alignment for granted: 32-bit Windows need not give the arrays 16 bytes.
    const auto Mask = [](__m128d Lanes) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_pd(Lanes)));
    };
    for (std::size_t Four = 16; Four-- > 0;) {
      const std::size_t C = Word * 64 + Four * 4;
      const __m128d First = _mm_loadu_pd(Frame.Readings.data() + C);
      const __m128d Second = _mm_loadu_pd(Frame.Readings.data() + C + 2);
      Known =
          Known << 4 | Mask(_mm_cmpord_pd(First, First)) | Mask(_mm_cmpord_pd(Second, Second)) << 2;
      Above = Above << 4 | Mask(_mm_cmpgt_pd(First, _mm_loadu_pd(FAbove.Level.data() + C))) |
              Mask(_mm_cmpgt_pd(Second, _mm_loadu_pd(FAbove.Level.data() + C + 2))) << 2;
      Below = Below << 4 | Mask(_mm_cmplt_pd(First, _mm_loadu_pd(FBelow.Level.data() + C))) |
              Mask(_mm_cmplt_pd(Second, _mm_loadu_pd(FBelow.Level.data() + C + 2))) << 2;
    }
#else
    for (std::size_t Bit = 64; Bit-- > 0;) {
      const std::size_t C = Word * 64 + Bit;
      const double Volts = Frame.Readings[C];
      Known = Known << 1 | uint64_t{Volts == Volts};
      Above = Above << 1 | uint64_t{Volts > FAbove.Level[C]};
      Below = Below << 1 | uint64_t{Volts < FBelow.Level[C]};
    }
#endif
    Known &= Frame.Written.Word(Word);
    const auto Weigh = [Known, Word](TSide& Side, uint64_t Beyond, TBits& Crossed) {
      const uint64_t Has = Side.Has[Word] & Known;
      Crossed[Word] = Has & Beyond & Side.Within[Word];
      Side.Within[Word] = (Side.Within[Word] & ~Has) | (Has & ~Beyond);
    };
    Weigh(FAbove, Above, CrossAbove);
    Weigh(FBelow, Below, CrossBelow);
    Any |= (CrossAbove[Word] | CrossBelow[Word]) != 0;
  }
  if (!Any) return {};
  // The first term typed among those that crossed.
  std::size_t First = FCondition.Terms.size();
  int Channel = -1;
  for (std::size_t C = 0; C < static_cast<std::size_t>(ChannelCount); ++C) {
    const uint64_t Bit = uint64_t{1} << (C % 64);
    if ((CrossAbove[C / 64] & Bit) != 0 && FAbove.Term[C] < First) {
      First = FAbove.Term[C];
      Channel = static_cast<int>(C);
    }
    if ((CrossBelow[C / 64] & Bit) != 0 && FBelow.Term[C] < First) {
      First = FBelow.Term[C];
      Channel = static_cast<int>(C);
    }
  }
  const auto C = static_cast<std::size_t>(Channel);
  const double Product = FScale[C] * Frame.Readings[C];
  return {First, Product + FOffset[C]};
}

std::optional<TConditionWatch::THit> TConditionWatch::StepByTerm(const TScanFrame& Frame) {
  std::optional<THit> Hit;
  for (TProbe& Probe : FProbes) {
    const double Volts = Frame.Written.Test(Probe.Channel)
                             ? Frame.Readings[static_cast<std::size_t>(Probe.Channel)]
                             : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(Volts)) continue;
    const double Product = Probe.Scale * Volts;
    const double Value = Product + Probe.Offset;
    const bool Beyond = Probe.Below ? Value < Probe.Level : Value > Probe.Level;
    if (Beyond && Probe.Within && !Hit) Hit = THit{&FCondition.Terms[Probe.Term], Value};
    Probe.Within = !Beyond;
  }
  return Hit;
}
