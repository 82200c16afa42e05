#pragma once
// What each input is wired to: its name, the unit its sensor reads in, the straight line from
// volts to that unit, the limits the reading should keep to, and whether it is shown. Free of
// any GUI library; the window and the command-line recorder both read it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ChannelRange.h"

struct TChannelSetup {
  std::string Name;  // UTF-8; empty for a channel without a name
  std::string Unit = "V";
  double Scale = 1;  // value = Scale × volts + Offset
  double Offset = 0;
  std::optional<double> Low, High;  // in the unit
  bool Shown = true;
  bool operator==(const TChannelSetup&) const = default;
};

// How a channel's limits raise and clear its alarms. Kept apart from the setup, so an editor of
// the setup alone (the channels dialog) leaves it as it was.
struct TAlarmSetup {
  double Deadband = 0;  // in the unit, >= 0: a raised alarm clears only this far back inside
  int Delay = 0;        // consecutive scans beyond before it raises; 0 and 1 both raise at once
  bool Latch = false;   // a cleared alarm stays shown until acknowledged
  bool operator==(const TAlarmSetup&) const = default;
};

// "" when Setup can stand, else "<column>: <reason>" ("deadband: -1 is below 0").
std::string AlarmSetupFault(const TAlarmSetup& Setup);

enum TLimitState { lsNone, lsWithin, lsBelow, lsAbove };

// The part of a channel's setup that a refusal is about, so a file or a form can point at it.
enum TSetupField { sfChannel, sfName, sfUnit, sfScale, sfOffset, sfLow, sfHigh };

struct TSetupFault {
  TSetupField Field;
  std::string Reason;  // e.g. "0 is not allowed (a zero scale)"
};

// The field as the table file's header names it: "name", "scale", ...
std::string_view FieldName(TSetupField Field);

class TChannelTable {
 public:
  TChannelTable();  // every channel the identity: no name, volts, shown

  const TChannelSetup& Setup(int Channel) const;

  // Why Setup cannot stand for Channel in this table (the other channels as they are), if so.
  std::optional<TSetupFault> Check(int Channel, const TChannelSetup& Setup) const;
  // "" when taken, else "<field>: <reason>" and nothing changed. The alarm setup stays.
  std::string Set(int Channel, TChannelSetup Setup);

  const TAlarmSetup& Alarm(int Channel) const;
  // "" when taken, else AlarmSetupFault's text and nothing changed.
  std::string SetAlarm(int Channel, const TAlarmSetup& Setup);
  // Whether any channel has a low or a high limit.
  bool HasLimits() const;

  bool IsDefault() const;
  bool IsDefault(int Channel) const;

  std::string ColumnName(int Channel) const;             // its name, or "ch<N>"
  std::string Caption(int Channel) const;                // its name, or "Ch <N>"
  std::optional<int> Find(std::string_view Name) const;  // the channel of that name

  // Scale × volts + Offset, rounded after each step whatever the compiler could fuse. A reading
  // that is not finite comes back as it is. Only for a written reading: whether the board wrote
  // it is the scan's mask to say, not the value.
  double ToUnit(int Channel, double Volts) const;
  // Where a value in the unit stands against the limits; lsNone only when it is not finite.
  TLimitState Limit(int Channel, double Value) const;
  // A reading in volts: lsNone when unwritten or not finite, else the limit of its value.
  TLimitState ReadingLimit(int Channel, double Volts, bool Written) const;

  bool operator==(const TChannelTable&) const = default;

 private:
  std::array<TChannelSetup, ChannelCount> FSetups;
  std::array<TAlarmSetup, ChannelCount> FAlarms;
};
