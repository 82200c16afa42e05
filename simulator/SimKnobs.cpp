/*
 * Builds a TSimKnobs from environment variables by walking one table that pairs each variable with
 * a parser and the phrase that tells what it expects. ReadSimKnobs fetches each value through
 * Lookup and hands it to the parser, which answers true only if the whole text made sense.
 * Accepted knobs carry over to the next table row, while a rejected value becomes one escaped line
 * for Log. The rule between two knobs, fixed readings against the ramp, is settled after the last
 * row, when both are known.
 */
#include "SimKnobs.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

constexpr uint32_t MaxScanMilliseconds = 60000;

// Parses the whole text or nothing.
template <class TNumber>
bool ParseWhole(std::string_view Text, TNumber& Value, int Base = 10) {
  if (Text.empty()) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
  // Both checks are needed: "80 59" parses without error but stops at the space, and "100000000"
  // in base 16 is consumed whole but overflows uint32_t.
  return Error == std::errc{} && End == Text.data() + Text.size();
}

bool ParseReal(std::string_view Text, double& Value) {
  // from_chars takes a leading '-' but no '+'; one '+' is allowed, and no sign after it.
  if (!Text.empty() && Text.front() == '+') {
    Text.remove_prefix(1);
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) return false;
  }
  if (Text.empty()) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc{} && End == Text.data() + Text.size();
}

// Calls Item for each comma-separated part; stops at the first it rejects.
template <class TItem>
bool ForEachItem(std::string_view Text, TItem Item) {
  for (;;) {
    const auto Comma = Text.find(',');
    // An item can be empty, as the second of "1.5,,2" or the last of "QueryDeviceInfo:5,", so Item
    // has to decide about empty text. Without a comma, substr takes all that is left.
    if (!Item(Text.substr(0, Comma))) return false;
    if (Comma == std::string_view::npos) return true;
    Text.remove_prefix(Comma + 1);
  }
}

bool ParseBoard(std::string_view Text, TSimKnobs& Knobs) {
  if (Text == "none") {
    Knobs.BoardPresent = false;
    return true;
  }
  return Text == "present";
}

bool ParseProductId(std::string_view Text, TSimKnobs& Knobs) {
  // from_chars does not take a 0x prefix in base 16, so it is cut off here. A bare "0x" is left as
  // it is and fails in ParseWhole, which stops at the x.
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
    Text.remove_prefix(2);
  if (Text.empty() || Text.front() == '-' || Text.front() == '+') return false;
  return ParseWhole(Text, Knobs.ProductId, 16);
}

bool ParseFailures(std::string_view Text, TSimKnobs& Knobs) {
  return ForEachItem(Text, [&](std::string_view Item) {
    const auto Colon = Item.find(':');
    if (Colon == std::string_view::npos) return false;
    const std::string_view Name = Item.substr(0, Colon);
    const std::string_view Code = Item.substr(Colon + 1);
    // The position of the name in OperationNames is also the index into Failures, so the names
    // must stand in the order of TOrvaneOperation. If an operation is named twice, the later code
    // wins.
    for (std::size_t Operation = 0; Operation < OperationCount; ++Operation) {
      if (Name != OperationNames[Operation]) continue;
      uint32_t Status = 0;
      if (Code.empty() || Code.front() == '-' || Code.front() == '+' || !ParseWhole(Code, Status))
        return false;
      Knobs.Failures[Operation] = Status;
      return true;
    }
    return false;
  });
}

bool ParseReadings(std::string_view Text, TSimKnobs& Knobs) {
  return ForEachItem(Text, [&](std::string_view Item) {
    // Tested before ParseReal, which would reject a lone minus sign. The empty optional keeps its
    // place in the list, so the values after it stay on their channels.
    if (Item == "-") {
      Knobs.Readings.emplace_back();
      return true;
    }
    double Value = 0.0;
    if (!ParseReal(Item, Value)) return false;
    Knobs.Readings.emplace_back(Value);
    return true;
  });
}

bool ParseRamp(std::string_view Text, TSimKnobs& Knobs) {
  double Step = 0.0;
  // ParseReal accepts nan and inf, which suit a fixed reading but would make each ramp reading
  // meaningless.
  if (!ParseReal(Text, Step) || !std::isfinite(Step)) return false;
  Knobs.RampStep = Step;
  return true;
}

bool ParseScanTime(std::string_view Text, TSimKnobs& Knobs) {
  uint32_t Milliseconds = 0;
  if (!ParseWhole(Text, Milliseconds) || Milliseconds > MaxScanMilliseconds) return false;
  Knobs.ScanTime = std::chrono::milliseconds(Milliseconds);
  return true;
}

bool ParseTrace(std::string_view Text, TSimKnobs& Knobs) {
  if (Text != "0" && Text != "1") return false;
  Knobs.Trace = Text == "1";
  return true;
}

struct TKnobReader {
  const char* Variable;
  bool (*Parse)(std::string_view, TSimKnobs&);
  const char* Expected;
};

const TKnobReader KnobReaders[] = {
    {"ORVANE_SIM_BOARD", ParseBoard, "none or present"},
    {"ORVANE_SIM_PID", ParseProductId, "a hexadecimal product ID such as 805E"},
    {"ORVANE_SIM_FAIL", ParseFailures,
     "Operation:status items separated by commas, such as QueryDeviceInfo:5"},
    {"ORVANE_SIM_READINGS", ParseReadings,
     "readings in volts separated by commas, each a number, nan, inf, -inf or -"},
    {"ORVANE_SIM_RAMP", ParseRamp, "a finite number of volts per scan, such as 0.25"},
    {"ORVANE_SIM_SCAN_MS", ParseScanTime, "milliseconds from 0 to 60000"},
    {"ORVANE_SIM_TRACE", ParseTrace, "0 or 1"},
};

// Text as it can stand in one line between double quotes: control characters, bytes beyond
// ASCII, quotes and backslashes escaped, so no value can break the line or drive a terminal.
std::string Escaped(std::string_view Text) {
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string Out;
  for (const char Character : Text) {
    // A plain char may be negative, and shifting it would then index HexDigits out of bounds. As
    // an unsigned byte 0xC3 gives digits 12 and 3, written as \xC3.
    const auto Byte = static_cast<unsigned char>(Character);
    switch (Character) {
      case '\n':
        Out += "\\n";
        continue;
      case '\r':
        Out += "\\r";
        continue;
      case '\t':
        Out += "\\t";
        continue;
      case '"':
        Out += "\\\"";
        continue;
      case '\\':
        Out += "\\\\";
        continue;
      default:
        break;
    }
    if (Byte >= 0x20 && Byte < 0x7F) {
      Out += Character;
    } else {
      Out += "\\x";
      Out += HexDigits[Byte >> 4];
      Out += HexDigits[Byte & 0x0F];
    }
  }
  return Out;
}

}  // namespace

TSimKnobs ReadSimKnobs(const TEnvironmentLookup& Lookup, const TSimLog& Log) {
  TSimKnobs Knobs;
  for (const TKnobReader& Reader : KnobReaders) {
    const char* const Value = Lookup(Reader.Variable);
    if (Value == nullptr || *Value == '\0') continue;
    // Parsed into a copy, so a value rejected halfway leaves the knob at its default.
    TSimKnobs Parsed = Knobs;
    if (Reader.Parse(Value, Parsed)) {
      // Parsed began as a copy of Knobs, so the move keeps what earlier rows have set.
      Knobs = std::move(Parsed);
      continue;
    }
    Log(std::string("ignoring ") + Reader.Variable + "=\"" + Escaped(Value) + "\": expected " +
        Reader.Expected);
  }
  // Rejected readings leave the list empty, so a valid ramp then stays in force.
  if (!Knobs.Readings.empty() && Knobs.RampStep) {
    Knobs.RampStep.reset();
    Log("ignoring ORVANE_SIM_RAMP: ORVANE_SIM_READINGS fixes the readings");
  }
  return Knobs;
}
