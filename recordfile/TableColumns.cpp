/*
 * Fills row and sidecar columns in one pass, so equal positions in Rows and Meta describe the same
 * channel and scaling.
 */
#include "TableColumns.h"

TTableColumns ColumnsOf(const TChannelTable& Table, const std::vector<int>& Channels, bool Volts) {
  TTableColumns Columns;
  for (const int Channel : Channels) {
    const TChannelSetup& Setup = Table.Setup(Channel);
    TColumnMeta Meta;
    Meta.Channel = Channel;
    Meta.Name = Table.ColumnName(Channel);
    if (!Volts) {
      Meta.Unit = Setup.Unit;
      Meta.Scale = Setup.Scale;
      Meta.Offset = Setup.Offset;
      Meta.Low = Setup.Low;
      Meta.High = Setup.High;
    }
    // Meta.Name is copied here first, because the move below may empty it.
    Columns.Rows.push_back({Channel, Meta.Name, Meta.Scale, Meta.Offset});
    Columns.Meta.push_back(std::move(Meta));
  }
  return Columns;
}
