/*
 * Builds a one-line progress text from a scan tally and redraws it in place on a terminal. Show
 * passes the tally through Text and writes the result unless the previous drawing is too recent,
 * and Clear erases the line. Both read and set the flag that says a line is on screen, so Clear
 * writes nothing when there is none.
 */
#include "ProgressLine.h"

namespace {

constexpr auto RefreshPeriod = std::chrono::milliseconds(100);

}  // namespace

TProgressLine::TProgressLine(std::FILE* Terminal, bool Enabled, uint64_t Total)
    : FTerminal(Terminal), FEnabled(Enabled), FShown(false), FTotal(Total) {}

std::string TProgressLine::Text(const TScanTally& Tally, uint64_t Rows, uint64_t Total) {
  const double Seconds = std::chrono::duration<double>(Tally.Elapsed).count();
  const auto Whole = static_cast<uint64_t>(Seconds);
  char Line[160];
  std::snprintf(Line, sizeof Line, "%llu", static_cast<unsigned long long>(Rows));
  std::string Text = Line;
  if (Total != 0) Text += " of " + std::to_string(Total);
  // 3725 seconds read 1:02:05, from 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5. An
  // elapsed time of zero gives a rate of 0.0 instead of a division by zero.
  std::snprintf(Line, sizeof Line, " rows, %.1f rows/s, %llu:%02llu:%02llu, %llu late starts",
                Seconds > 0 ? static_cast<double>(Rows) / Seconds : 0.0,
                static_cast<unsigned long long>(Whole / 3600),
                static_cast<unsigned long long>(Whole / 60 % 60),
                static_cast<unsigned long long>(Whole % 60),
                static_cast<unsigned long long>(Tally.LateStarts));
  return Text + Line;
}

void TProgressLine::Show(const TScanTally& Tally, uint64_t Rows,
                         std::chrono::steady_clock::time_point Now) {
  if (!FEnabled || (FShown && Now - FLastShown < RefreshPeriod)) return;
  FShown = true;
  FLastShown = Now;
  // The erase after the text removes the tail of a longer line drawn before it.
  std::fprintf(FTerminal, "\r%s\033[K", Text(Tally, Rows, FTotal).c_str());
  std::fflush(FTerminal);
}

void TProgressLine::Clear() {
  if (!FEnabled || !FShown) return;
  std::fputs("\r\033[K", FTerminal);
  std::fflush(FTerminal);
  // With the flag down, the next Show draws at once, however recent the last one was.
  FShown = false;
}
