#include "ChannelReadout.h"

#include <cmath>
#include <limits>

#include "NumberText.h"
#include "Thousandths.h"

namespace {

// The bar's position for a reading in volts, as the plain readout places it.
int32_t PositionOf(double Volts) {
  if (std::isnan(Volts)) return 0;
  if (const auto Thousandths = RoundThousandths(Volts)) return SaturateToInt32(*Thousandths);
  return Volts > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

}  // namespace

void TableReadoutOf(const TChannelTable& Table, int Channel, double Volts, bool Written,
                    std::string_view DecimalSeparator, TChannelReadout& Readout,
                    TLimitState& Limit) {
  const TChannelSetup& Setup = Table.Setup(Channel);
  // A plain channel reads as without a table: its volts, no unit after them.
  const bool Plain =
      Setup.Name.empty() && Setup.Scale == 1 && Setup.Offset == 0 && Setup.Unit == "V";
  std::string& Caption = Readout.Caption;
  Caption.clear();
  if (Setup.Name.empty()) {
    Caption += "Ch ";
    AppendDecimal(Caption, static_cast<uint64_t>(Channel));
  } else {
    Caption += Setup.Name;
  }
  Caption += ": ";
  if (!Written) {
    Caption += "???";
    Readout.Position = 0;
    Limit = lsNone;
    return;
  }
  if (Plain) {
    // Rounded once, for the caption and the bar alike, as the plain readout does.
    Limit = Table.Limit(Channel, Volts);
    if (const auto Thousandths = RoundThousandths(Volts)) {
      AppendThousandths(Caption, *Thousandths, DecimalSeparator);
      Readout.Position = SaturateToInt32(*Thousandths);
    } else {
      AppendGeneral(Caption, Volts, DecimalSeparator);
      Readout.Position = PositionOf(Volts);
    }
    return;
  }
  // The value in the unit once, for the caption and the limits alike.
  const double Value = Table.ToUnit(Channel, Volts);
  Limit = Table.Limit(Channel, Value);
  AppendReading(Caption, Value, DecimalSeparator);
  if (!Setup.Unit.empty()) {
    Caption += ' ';
    Caption += Setup.Unit;
  }
  Readout.Position = PositionOf(Volts);
}

std::string_view LimitText(TLimitState Limit) {
  switch (Limit) {
    case lsAbove:
      return "above high limit";
    case lsBelow:
      return "below low limit";
    default:
      return "";
  }
}
