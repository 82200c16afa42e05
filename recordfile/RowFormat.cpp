#include "RowFormat.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "CsvText.h"
#include "JsonText.h"
#include "NumberText.h"
#include "ScanReadout.h"

namespace {

// Value zero-padded to Width digits; Value must fit.
void AppendPadded(std::string& Out, unsigned Value, int Width) {
  char Digits[8];
  for (int Index = Width - 1; Index >= 0; --Index) {
    Digits[Index] = static_cast<char>('0' + Value % 10u);
    Value /= 10u;
  }
  Out.append(Digits, static_cast<std::size_t>(Width));
}

}  // namespace

void AppendUtcTime(std::string& Out, std::chrono::system_clock::time_point Time) {
  using namespace std::chrono;
  const auto Millis = floor<milliseconds>(Time);
  const auto Day = floor<days>(Millis);
  const year_month_day Date(Day);
  const hh_mm_ss<milliseconds> Clock(Millis - Day);
  const int Year = static_cast<int>(Date.year());
  if (Year < 0) Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Year < 0 ? -Year : Year),
               Year > 9999 || Year < -9999 ? 5 : 4);
  Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Date.month()), 2);
  Out += '-';
  AppendPadded(Out, static_cast<unsigned>(Date.day()), 2);
  Out += 'T';
  AppendPadded(Out, static_cast<unsigned>(Clock.hours().count()), 2);
  Out += ':';
  AppendPadded(Out, static_cast<unsigned>(Clock.minutes().count()), 2);
  Out += ':';
  AppendPadded(Out, static_cast<unsigned>(Clock.seconds().count()), 2);
  Out += '.';
  AppendPadded(Out, static_cast<unsigned>(Clock.subseconds().count()), 3);
  Out += 'Z';
}

void AppendRawReading(std::string& Out, double Reading) {
  if (!std::isfinite(Reading)) {
    AppendGeneral(Out, Reading, ".");
    return;
  }
  char Buffer[32];
  const char* const End = std::to_chars(Buffer, Buffer + sizeof Buffer, Reading).ptr;
  Out.append(Buffer, static_cast<std::size_t>(End - Buffer));
}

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
