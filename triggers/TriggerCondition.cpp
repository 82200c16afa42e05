#include "TriggerCondition.h"

#include <charconv>
#include <cmath>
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

TConditionWatch::TConditionWatch(TTriggerCondition Condition) : FCondition(std::move(Condition)) {
  for (const TConditionTerm& Term : FCondition.Terms)
    FProbes.push_back({Term.Column.Scale, Term.Column.Offset, Term.Level, Term.Column.Channel,
                       Term.Kind == tkBelow, Term.Kind == tkAlarm, stUnknown});
}

std::optional<TConditionWatch::THit> TConditionWatch::Step(const TScanFrame& Frame) {
  if (!Frame.Ok) return std::nullopt;
  std::optional<THit> Hit;
  for (std::size_t Index = 0; Index < FProbes.size(); ++Index) {
    TProbe& Probe = FProbes[Index];
    if (Probe.Alarm) {
      if (FAlarmPending && !Hit) Hit = THit{&FCondition.Terms[Index], std::nullopt};
      continue;
    }
    const double Volts = Frame.Readings[static_cast<std::size_t>(Probe.Channel)];
    if (!Frame.Written.Test(Probe.Channel) || std::isnan(Volts)) continue;
    // As ToColumnUnit rounds it: once after the product, once after the sum (a plain volts
    // column gives the reading itself; -0 turning +0 changes no comparison).
    const double Product = Probe.Scale * Volts;
    const double Value = Product + Probe.Offset;
    const bool Beyond = Probe.Below ? Value < Probe.Level : Value > Probe.Level;
    if (Beyond && Probe.Standing == stWithin && !Hit) Hit = THit{&FCondition.Terms[Index], Value};
    Probe.Standing = Beyond ? stBeyond : stWithin;
  }
  FAlarmPending = false;
  return Hit;
}
