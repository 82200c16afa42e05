#include "Summary.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "CsvText.h"
#include "PathText.h"
#include "ReplaceFile.h"
#include "Utf8Text.h"

namespace {

using TJson = nlohmann::ordered_json;

template <typename T>
void AppendInteger(std::string& Out, T Value) {
  char Buffer[24];
  Out.append(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

// A CSV figure: empty when undefined.
void AppendFigure(std::string& Out, double Value) {
  if (std::isnan(Value)) return;
  if (std::isinf(Value)) {
    Out += Value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // Shortest text that reads back to the same double, '.' whatever the locale.
  char Buffer[32];
  Out.append(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

// A JSON figure: null when undefined, a string when infinite, else a number that reads back to
// the same double.
TJson JsonFigure(double Value) {
  if (std::isnan(Value)) return nullptr;
  if (std::isinf(Value)) return Value > 0 ? "+Inf" : "-Inf";
  return Value;
}

std::string LowerAscii(std::string Text) {
  for (char& Char : Text)
    if (Char >= 'A' && Char <= 'Z') Char = static_cast<char>(Char - 'A' + 'a');
  return Text;
}

}  // namespace

std::string SummaryCsv(const std::vector<TSummaryRow>& Rows) {
  std::string Out = SummaryCsvHeader;
  Out += '\n';
  for (const TSummaryRow& Row : Rows) {
    const TStatsFigures& Figures = Row.Figures;
    AppendInteger(Out, Row.Channel);
    Out += ',';
    AppendCsvField(Out, Row.Name);
    Out += ',';
    AppendCsvField(Out, Row.Unit);
    Out += ',';
    AppendInteger(Out, Figures.Count);
    // Channel, name and unit come first; the figures follow in the header's order.
    for (const double Figure : {Figures.Min, Figures.Max, Figures.Mean, Figures.SampleStdDev,
                                Figures.PopulationStdDev, Figures.Last}) {
      Out += ',';
      AppendFigure(Out, Figure);
    }
    Out += ',';
    AppendInteger(Out, Figures.Unwritten);
    Out += ',';
    AppendInteger(Out, Figures.NonFinite);
    Out += '\n';
  }
  return Out;
}

std::string SummaryJson(const std::vector<TSummaryRow>& Rows) {
  // One object a line, its keys in the CSV header's order.
  std::string Out = "[";
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const TSummaryRow& Row = Rows[Index];
    const TStatsFigures& Figures = Row.Figures;
    const TJson Object = {{"channel", Row.Channel},
                          {"name", ValidUtf8(Row.Name)},
                          {"unit", ValidUtf8(Row.Unit)},
                          {"count", Figures.Count},
                          {"min", JsonFigure(Figures.Min)},
                          {"max", JsonFigure(Figures.Max)},
                          {"mean", JsonFigure(Figures.Mean)},
                          {"stddev_sample", JsonFigure(Figures.SampleStdDev)},
                          {"stddev_population", JsonFigure(Figures.PopulationStdDev)},
                          {"last", JsonFigure(Figures.Last)},
                          {"unwritten", Figures.Unwritten},
                          {"non_finite", Figures.NonFinite}};
    Out += Index == 0 ? "\n" : ",\n";
    Out += Object.dump();
  }
  Out += "\n]\n";
  return Out;
}

bool WriteSummary(const std::string& Path, const std::vector<TSummaryRow>& Rows,
                  std::string& Error) {
  namespace fs = std::filesystem;
  const fs::path Target = PathFromText(Path);
  const std::string Extension = LowerAscii(PathText(Target.extension()));
  std::string Text;
  if (Extension == ".csv") {
    Text = SummaryCsv(Rows);
  } else if (Extension == ".json") {
    Text = SummaryJson(Rows);
  } else {
    Error = Path + ": a summary is written as CSV or JSON: the name must end in .csv or .json";
    return false;
  }

  TReplaceFault Fault;
  if (ReplaceFile(Path, Text, Fault)) return true;
  switch (Fault.Step) {
    case rsCreate:
      Error = Fault.File + ": cannot create: " + Fault.Reason;
      break;
    case rsWrite:
      Error = Fault.File + ": cannot write: " + Fault.Reason;
      break;
    case rsReplace:
      Error = Path + ": cannot replace it with the new summary: " + Fault.Reason;
      break;
  }
  return false;
}
