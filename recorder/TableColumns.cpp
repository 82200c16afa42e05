#include "TableColumns.h"

TTableColumns ColumnsOf(const TChannelTable& Table, const std::vector<int>& Channels, bool Volts) {
  TTableColumns Columns;
  for (const int Channel : Channels) {
    const TChannelSpec& Spec = Table.Spec(Channel);
    TColumnMeta Meta;
    Meta.Channel = Channel;
    Meta.Name = Table.ColumnName(Channel);
    if (!Volts) {
      Meta.Unit = Spec.Unit;
      Meta.Scale = Spec.Scale;
      Meta.Offset = Spec.Offset;
      Meta.Low = Spec.Low;
      Meta.High = Spec.High;
    }
    Columns.Rows.push_back({Channel, Meta.Name, Meta.Scale, Meta.Offset});
    Columns.Meta.push_back(std::move(Meta));
  }
  return Columns;
}
