#include "ChannelRange.h"

TChannelRange RangeForCode(uint8_t Code) {
  // The span is a whole number of volts, so the thousandths are exact integers.
  int32_t SpanVolts = 1;
  if ((Code & 0x02u) == 0) SpanVolts *= 2;
  if ((Code & 0x04u) == 0) SpanVolts *= 5;
  const int32_t Max = SpanVolts * 1000;
  const int32_t Min = (Code & 0x01u) != 0 ? -Max : 0;
  return {Min, Max};
}
