#include "RunSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Number(uint64_t Value) { return std::to_string(Value); }

// Scaled / Scale with as many decimals as Scale has zeros (Scale 100 or 1000).
std::string Fixed(uint64_t Scaled, uint64_t Scale) {
  return Number(Scaled / Scale) + '.' + std::to_string(Scale + Scaled % Scale).substr(1);
}

}  // namespace

std::string RunSummaryLine(const TRunSummary& Summary) {
  const TScanTally& Tally = Summary.Tally;
  std::string Line(Summary.Program);
  Line += ": ";
  if (!Summary.Reason.empty()) Line += std::string(Summary.Reason) + ": ";
  if (Summary.Interval) Line += "run every " + IntervalText(*Summary.Interval) + ": ";
  if (Summary.Rows) {
    const auto Millis = static_cast<uint64_t>(std::max<std::chrono::milliseconds::rep>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(Tally.Elapsed).count()));
    Line += Number(*Summary.Rows) + " rows written, " + Number(Tally.FailedScans) +
            " failed scans, " + Number(Tally.LateStarts) + " late starts, " + Fixed(Millis, 1000) +
            " s";
  } else {
    Line += Number(Tally.Scans) + " scans, " +
            Fixed(static_cast<uint64_t>(std::llround(Tally.AchievedRate() * 100)), 100) +
            " scans/s, " + Number(Tally.LateStarts) + " late, " + Number(Tally.FailedScans) +
            " failed";
  }
  return Line + '\n';
}

void ReportRun(const TRunSummary& Summary) {
  const std::string Line = RunSummaryLine(Summary);
  std::fputs(Line.c_str(), stderr);
  std::fflush(stderr);
}

std::string IntervalText(std::chrono::milliseconds Interval) {
  const long long Ms = Interval.count();
  if (Ms < 1000) return std::to_string(Ms) + " ms";
  // Whole seconds, or up to three decimals without trailing zeros.
  std::string Text = std::to_string(Ms / 1000);
  if (Ms % 1000 != 0) {
    std::string Digits = std::to_string(1000 + Ms % 1000).substr(1);
    while (Digits.back() == '0') Digits.pop_back();
    Text += '.' + Digits;
  }
  return Text + " s";
}
