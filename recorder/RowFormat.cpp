#include "RowFormat.h"

#include <charconv>
#include <cmath>
#include <utility>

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

TRowFormatter::TRowFormatter(TRowFormat Format, std::vector<int> Channels, bool Raw)
    : FFormat(Format), FChannels(std::move(Channels)), FRaw(Raw) {
  if (FFormat == rfCsv) {
    FHeader = "scan,time";
    for (const int Channel : FChannels) FHeader += ",ch" + std::to_string(Channel);
    FHeader += '\n';
  }
  FFileStart = FFormat == rfCsv ? FHeader : "{\"scan\":";
  FFieldPrefixes.reserve(FChannels.size());
  for (const int Channel : FChannels)
    FFieldPrefixes.push_back(FFormat == rfCsv ? std::string(",")
                                              : ",\"ch" + std::to_string(Channel) + "\":");
}

TRowFormat TRowFormatter::Format() const { return FFormat; }

const std::vector<int>& TRowFormatter::Channels() const { return FChannels; }

const std::string& TRowFormatter::Header() const { return FHeader; }

const std::string& TRowFormatter::FileStart() const { return FFileStart; }

void TRowFormatter::AppendValue(std::string& Out, double Reading) const {
  if (Reading == ScanSentinel) {
    if (FFormat == rfJsonLines) Out += "null";
    return;
  }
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
                              const std::array<double, ChannelCount>& Readings) const {
  Out += FFormat == rfCsv ? "" : "{\"scan\":";
  AppendDecimal(Out, ScanIndex);
  Out += FFormat == rfCsv ? "," : ",\"time\":\"";
  AppendUtcTime(Out, CompletedAt);
  if (FFormat == rfJsonLines) Out += '"';
  for (std::size_t Field = 0; Field < FChannels.size(); ++Field) {
    Out += FFieldPrefixes[Field];
    AppendValue(Out, Readings[static_cast<std::size_t>(FChannels[Field])]);
  }
  Out += FFormat == rfCsv ? "\n" : "}\n";
}
