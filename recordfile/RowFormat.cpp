#include "RowFormat.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "CsvText.h"
#include "JsonText.h"
#include "NumberText.h"
#include "PathText.h"
#include "ScanReadout.h"

double ToColumnUnit(const TRowColumn& Column, double Reading) {
  if (!std::isfinite(Reading)) return Reading;
  if (Column.Scale == 1 && Column.Offset == 0) return Reading;  // volts as read, -0 included
  // Two statements: a multiply-add the compiler may not fuse into one rounding.
  const double Product = Column.Scale * Reading;
  return Product + Column.Offset;
}

namespace {

std::vector<TRowColumn> VoltColumns(const std::vector<int>& Channels) {
  std::vector<TRowColumn> Columns;
  for (const int Channel : Channels) Columns.push_back({Channel, {}, 1, 0});
  return Columns;
}

}  // namespace

TRowFormatter::TRowFormatter(TRowFormat Format, std::vector<int> Channels, bool Raw)
    : TRowFormatter(VoltColumns(Channels), Format, Raw) {}

TRowFormatter::TRowFormatter(std::vector<TRowColumn> Columns, TRowFormat Format, bool Raw)
    : FFormat(Format), FColumns(std::move(Columns)), FRaw(Raw) {
  for (TRowColumn& Column : FColumns) {
    if (Column.Name.empty()) Column.Name = "ch" + std::to_string(Column.Channel);
    FChannels.push_back(Column.Channel);
  }
  if (FFormat == rfCsv) {
    FHeader = "scan,time";
    for (const TRowColumn& Column : FColumns) {
      FHeader += ',';
      AppendCsvField(FHeader, Column.Name);
    }
    FHeader += '\n';
  }
  FFileStart = FFormat == rfCsv ? FHeader : "{\"scan\":";
  FFieldPrefixes.reserve(FColumns.size());
  for (const TRowColumn& Column : FColumns) {
    std::string Prefix = ",";
    if (FFormat == rfJsonLines) {
      AppendJsonString(Prefix, Column.Name);
      Prefix += ':';
    }
    FFieldPrefixes.push_back(std::move(Prefix));
  }
}

TRowFormat TRowFormatter::Format() const { return FFormat; }

const std::vector<int>& TRowFormatter::Channels() const { return FChannels; }

const std::string& TRowFormatter::Header() const { return FHeader; }

const std::string& TRowFormatter::FileStart() const { return FFileStart; }

void TRowFormatter::AppendValue(std::string& Out, double Reading) const {
  // JSON has no number for these, so they go as strings; CSV needs no quotes for any value.
  const bool Quoted = FFormat == rfJsonLines && !std::isfinite(Reading);
  if (Quoted) Out += '"';
  if (FRaw)
    AppendRawReading(Out, Reading);
  else
    AppendReading(Out, Reading, ".");
  if (Quoted) Out += '"';
}

void TRowFormatter::AppendRow(std::string& Out, uint64_t ScanIndex,
                              std::chrono::system_clock::time_point CompletedAt,
                              const std::array<double, ChannelCount>& Readings,
                              const TWrittenChannels& Written) const {
  Out += FFormat == rfCsv ? "" : "{\"scan\":";
  AppendDecimal(Out, ScanIndex);
  Out += FFormat == rfCsv ? "," : ",\"time\":\"";
  AppendUtcTime(Out, CompletedAt);
  if (FFormat == rfJsonLines) Out += '"';
  for (std::size_t Field = 0; Field < FColumns.size(); ++Field) {
    Out += FFieldPrefixes[Field];
    const TRowColumn& Column = FColumns[Field];
    const double Reading = Readings[static_cast<std::size_t>(Column.Channel)];
    // Decided by the scan's mask: a value in a unit may be any number at all.
    if (!Written.Test(Column.Channel)) {
      if (FFormat == rfJsonLines) Out += "null";
      continue;
    }
    AppendValue(Out, ToColumnUnit(Column, Reading));
  }
  Out += FFormat == rfCsv ? "\n" : "}\n";
}

TRowFormat RowFormatOfName(const std::string& Path, TRowFormat Otherwise) {
  const std::string Extension = PathText(PathFromText(Path).extension());
  if (Extension == ".csv") return rfCsv;
  if (Extension == ".jsonl" || Extension == ".json") return rfJsonLines;
  return Otherwise;
}
