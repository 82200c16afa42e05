#include "ChannelTable.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "ScanReadout.h"
#include "Utf8Text.h"

namespace {

std::string NumberText(double Value) {
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

std::string Quoted(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

// What a name or unit must be as text; "" when it is fine.
std::string TextFault(std::string_view Text) {
  std::size_t Pos = 0;
  char32_t CodePoint = 0;
  while (Pos < Text.size()) {
    if (!NextCodePoint(Text, Pos, CodePoint)) return "not valid UTF-8";
    if (IsControl(CodePoint)) return "holds a control character";
  }
  if (!Text.empty() && (Text.front() == ' ' || Text.back() == ' '))
    return Quoted(Text) + " begins or ends with a space";
  return "";
}

// "ch<N>" as the column of an unnamed channel N has it, else -1.
int DefaultColumnChannel(std::string_view Name) {
  if (Name.size() < 3 || Name.size() > 5 || Name.substr(0, 2) != "ch") return -1;
  const std::string_view Digits = Name.substr(2);
  if (Digits.size() > 1 && Digits.front() == '0') return -1;
  int Channel = -1;
  const auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Channel);
  if (Result.ec != std::errc() || Result.ptr != Digits.data() + Digits.size()) return -1;
  return Channel < ChannelCount ? Channel : -1;
}

bool ValidChannel(int Channel) { return Channel >= 0 && Channel < ChannelCount; }

}  // namespace

std::string_view FieldName(TSetupField Field) {
  switch (Field) {
    case sfChannel:
      return "channel";
    case sfName:
      return "name";
    case sfUnit:
      return "unit";
    case sfScale:
      return "scale";
    case sfOffset:
      return "offset";
    case sfLow:
      return "low";
    case sfHigh:
      return "high";
  }
  return "";
}

std::string AlarmSetupFault(const TAlarmSetup& Setup) {
  if (!std::isfinite(Setup.Deadband))
    return "deadband: " + NumberText(Setup.Deadband) + " is not a finite number";
  if (Setup.Deadband < 0) return "deadband: " + NumberText(Setup.Deadband) + " is below 0";
  if (Setup.Delay < 0) return "delay: " + std::to_string(Setup.Delay) + " is below 0";
  return "";
}

TChannelTable::TChannelTable() = default;

const TChannelSetup& TChannelTable::Setup(int Channel) const {
  if (!ValidChannel(Channel)) throw std::out_of_range("channel " + std::to_string(Channel));
  return FSetups[static_cast<std::size_t>(Channel)];
}

std::optional<TSetupFault> TChannelTable::Check(int Channel, const TChannelSetup& Setup) const {
  if (!ValidChannel(Channel))
    return TSetupFault{sfChannel, std::to_string(Channel) + " is outside 0-127"};

  const std::string& Name = Setup.Name;
  if (!Name.empty()) {
    if (std::string Fault = TextFault(Name); !Fault.empty()) return TSetupFault{sfName, Fault};
    if (Name.find(',') != std::string::npos)
      return TSetupFault{sfName, Quoted(Name) + " holds a comma, which separates channels"};
    // --channels reads a name before numbers and ranges, so such a name would hide channels.
    if (Name.find_first_not_of("0123456789-") == std::string::npos)
      return TSetupFault{sfName, Quoted(Name) + " would read as a channel number or range"};
    // The recording's own columns and the other channels' default columns stay unambiguous.
    if (Name == "scan" || Name == "time")
      return TSetupFault{sfName, Quoted(Name) + " is a column of every recording"};
    if (const int Other = DefaultColumnChannel(Name); Other >= 0 && Other != Channel)
      return TSetupFault{sfName,
                         Quoted(Name) + " is the column of channel " + std::to_string(Other)};
    if (const std::optional<int> Other = Find(Name); Other && *Other != Channel)
      return TSetupFault{sfName,
                         Quoted(Name) + " is the name of channel " + std::to_string(*Other)};
  }
  if (std::string Fault = TextFault(Setup.Unit); !Fault.empty()) return TSetupFault{sfUnit, Fault};

  const auto NotFinite = [](double Value) { return NumberText(Value) + " is not a finite number"; };
  if (!std::isfinite(Setup.Scale)) return TSetupFault{sfScale, NotFinite(Setup.Scale)};
  if (Setup.Scale == 0)
    return TSetupFault{sfScale, NumberText(Setup.Scale) + " is not allowed (a zero scale)"};
  if (!std::isfinite(Setup.Offset)) return TSetupFault{sfOffset, NotFinite(Setup.Offset)};
  if (Setup.Low && !std::isfinite(*Setup.Low)) return TSetupFault{sfLow, NotFinite(*Setup.Low)};
  if (Setup.High && !std::isfinite(*Setup.High)) return TSetupFault{sfHigh, NotFinite(*Setup.High)};
  if (Setup.Low && Setup.High && *Setup.High < *Setup.Low)
    return TSetupFault{
        sfHigh, NumberText(*Setup.High) + " is below the low limit " + NumberText(*Setup.Low)};
  return std::nullopt;
}

std::string TChannelTable::Set(int Channel, TChannelSetup Setup) {
  if (const std::optional<TSetupFault> Fault = Check(Channel, Setup))
    return std::string(FieldName(Fault->Field)) + ": " + Fault->Reason;
  FSetups[static_cast<std::size_t>(Channel)] = std::move(Setup);
  return "";
}

const TAlarmSetup& TChannelTable::Alarm(int Channel) const {
  if (!ValidChannel(Channel)) throw std::out_of_range("channel " + std::to_string(Channel));
  return FAlarms[static_cast<std::size_t>(Channel)];
}

std::string TChannelTable::SetAlarm(int Channel, const TAlarmSetup& Setup) {
  if (!ValidChannel(Channel)) return "channel: " + std::to_string(Channel) + " is outside 0-127";
  if (std::string Fault = AlarmSetupFault(Setup); !Fault.empty()) return Fault;
  FAlarms[static_cast<std::size_t>(Channel)] = Setup;
  return "";
}

bool TChannelTable::HasLimits() const {
  for (const TChannelSetup& Setup : FSetups)
    if (Setup.Low || Setup.High) return true;
  return false;
}

bool TChannelTable::IsDefault() const {
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    if (!IsDefault(Channel)) return false;
  return true;
}

bool TChannelTable::IsDefault(int Channel) const {
  return Setup(Channel) == TChannelSetup{} && Alarm(Channel) == TAlarmSetup{};
}

std::string TChannelTable::ColumnName(int Channel) const {
  const std::string& Name = Setup(Channel).Name;
  return Name.empty() ? "ch" + std::to_string(Channel) : Name;
}

std::string TChannelTable::Caption(int Channel) const {
  const std::string& Name = Setup(Channel).Name;
  return Name.empty() ? "Ch " + std::to_string(Channel) : Name;
}

std::optional<int> TChannelTable::Find(std::string_view Name) const {
  if (Name.empty()) return std::nullopt;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    if (FSetups[static_cast<std::size_t>(Channel)].Name == Name) return Channel;
  return std::nullopt;
}

double TChannelTable::ToUnit(int Channel, double Volts) const {
  const TChannelSetup& S = Setup(Channel);
  if (!std::isfinite(Volts)) return Volts;
  // Two roundings, as the formula reads: the library builds with -ffp-contract=off, so the
  // product is never fused into the sum.
  const double Product = S.Scale * Volts;
  return Product + S.Offset;
}

TLimitState TChannelTable::Limit(int Channel, double Value) const {
  const TChannelSetup& S = Setup(Channel);
  if (!std::isfinite(Value)) return lsNone;
  if (S.Low && Value < *S.Low) return lsBelow;
  if (S.High && Value > *S.High) return lsAbove;
  return lsWithin;
}

TLimitState TChannelTable::ReadingLimit(int Channel, double Volts, bool Written) const {
  return Written ? Limit(Channel, ToUnit(Channel, Volts)) : lsNone;
}
