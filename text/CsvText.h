#pragma once
// CSV fields (RFC 4180) as every file of the program writes and reads them: one quoting rule for
// all writers, and the quoted field read the same way by every reader.

#include <cstddef>
#include <string>
#include <string_view>

// A field is quoted when it holds a comma, a quote or a line end, or begins or ends with a blank
// (space or tab), which a reader that trims its fields would otherwise lose.
bool CsvNeedsQuotes(std::string_view Field);

// Field as CSV has it: quoted by that rule, its quotes doubled.
void AppendCsvField(std::string& Out, std::string_view Field);

// Reads the quoted field whose opening quote is at Text[Pos], appending its text to Out with
// doubled quotes made single, and moves Pos past the closing quote. False when the field is not
// closed within Text (Pos then at its end). What may follow the closing quote is the caller's.
bool ReadQuotedCsvField(std::string_view Text, std::size_t& Pos, std::string& Out);
