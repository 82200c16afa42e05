#include "RowFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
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

// Thousandths below this write as digits, a point and up to three more (AppendThousandths);
// from it on, in the general form.
constexpr uint64_t PositionalLimit = 1'000'000'000'000'000u;
// The most a reading written by PutThousandths takes: a sign, 15 digits, a point and 3.
constexpr std::size_t ThousandthsText = 20;

// RoundThousandths for the readings a row writes in place, inline: Value × 1000 rounded to the
// nearest integer, halves to the even one, from the exact product; false for a value that is
// not finite or whose thousandths reach PositionalLimit.
inline bool PlaceThousandths(double Value, int64_t& Thousandths) {
  const auto Bits = std::bit_cast<uint64_t>(Value);
  const auto BiasedExponent = static_cast<int>((Bits >> 52) & 0x7FFu);
  // 2^40 > 10^12: beyond that, or not finite, the general way decides.
  if (BiasedExponent >= 1023 + 40) return false;
  const uint64_t Mantissa = Bits & ((uint64_t{1} << 52) - 1u);
  const uint64_t Significand = BiasedExponent == 0 ? Mantissa : Mantissa | (uint64_t{1} << 52);
  const int Shift = 1075 - (BiasedExponent == 0 ? 1 : BiasedExponent);  // above 12 here
  uint64_t Magnitude = 0;
  if (Shift < 64) {
    const uint64_t Product = Significand * 1000u;  // below 2^63
    Magnitude = Product >> Shift;
    const uint64_t Rest = Product & ((uint64_t{1} << Shift) - 1u);
    const uint64_t Half = uint64_t{1} << (Shift - 1);
    if (Rest > Half || (Rest == Half && (Magnitude & 1u) != 0)) ++Magnitude;
  }
  if (Magnitude >= PositionalLimit) return false;
  const auto Signed = static_cast<int64_t>(Magnitude);
  Thousandths = (Bits >> 63) != 0 ? -Signed : Signed;
  return true;
}

// The same text as AppendThousandths with '.', for thousandths of magnitude below
// PositionalLimit, at Cursor; returns the end.
char* PutThousandths(char* Cursor, int64_t Thousandths) {
  uint64_t Magnitude = Thousandths < 0 ? 0u - static_cast<uint64_t>(Thousandths)
                                       : static_cast<uint64_t>(Thousandths);
  if (Thousandths < 0) *Cursor++ = '-';
  const auto Fraction = static_cast<unsigned>(Magnitude % 1000u);
  Magnitude /= 1000u;
  char Digits[16];
  char* Digit = Digits + sizeof Digits;
  do {
    *--Digit = static_cast<char>('0' + Magnitude % 10u);
    Magnitude /= 10u;
  } while (Magnitude != 0);
  const auto Count = static_cast<std::size_t>(Digits + sizeof Digits - Digit);
  std::memcpy(Cursor, Digit, Count);
  Cursor += Count;
  if (Fraction == 0) return Cursor;
  *Cursor++ = '.';
  *Cursor++ = static_cast<char>('0' + Fraction / 100u);
  if (Fraction % 100u != 0) {
    *Cursor++ = static_cast<char>('0' + Fraction / 10u % 10u);
    if (Fraction % 10u != 0) *Cursor++ = static_cast<char>('0' + Fraction % 10u);
  }
  return Cursor;
}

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
    FFieldsBound += Prefix.size() + ThousandthsText;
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
  if (FRaw) {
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
  } else {
    AppendFields(Out, Readings, Written);
  }
  Out += FFormat == rfCsv ? "\n" : "}\n";
}

void TRowFormatter::AppendFields(std::string& Out, const std::array<double, ChannelCount>& Readings,
                                 const TWrittenChannels& Written) const {
  // Written in place, in room made once for the row: a reading of whole thousandths, as nearly
  // all are, takes no call into the string. Others go through AppendValue.
  std::size_t Size = Out.size();
  Out.resize(Size + FFieldsBound);
  char* Cursor = Out.data() + Size;
  for (std::size_t Field = 0; Field < FColumns.size(); ++Field) {
    const std::string& Prefix = FFieldPrefixes[Field];
    std::memcpy(Cursor, Prefix.data(), Prefix.size());
    Cursor += Prefix.size();
    const TRowColumn& Column = FColumns[Field];
    // Decided by the scan's mask: a value in a unit may be any number at all.
    if (!Written.Test(Column.Channel)) {
      if (FFormat == rfJsonLines) {
        std::memcpy(Cursor, "null", 4);
        Cursor += 4;
      }
      continue;
    }
    const double Value = ToColumnUnit(Column, Readings[static_cast<std::size_t>(Column.Channel)]);
    if (int64_t Thousandths = 0; PlaceThousandths(Value, Thousandths)) {
      Cursor = PutThousandths(Cursor, Thousandths);
      continue;
    }
    // The room left for the fields after this one stays as it was.
    const std::size_t Left = static_cast<std::size_t>(Out.data() + Out.size() - Cursor);
    Out.resize(static_cast<std::size_t>(Cursor - Out.data()));
    AppendValue(Out, Value);
    Size = Out.size();
    Out.resize(Size + Left);
    Cursor = Out.data() + Size;
  }
  Out.resize(static_cast<std::size_t>(Cursor - Out.data()));
}

TRowFormat RowFormatOfName(const std::string& Path, TRowFormat Otherwise) {
  const std::string Extension = PathText(PathFromText(Path).extension());
  if (Extension == ".csv") return rfCsv;
  if (Extension == ".jsonl" || Extension == ".json") return rfJsonLines;
  return Otherwise;
}
