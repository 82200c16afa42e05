/*
 * Quotes a field only where CsvNeedsQuotes asks for it, and undoes that quoting by going from one
 * quote to the next.
 */
#include "CsvText.h"

#include <cstring>

namespace {

constexpr bool IsBlank(char C) { return C == ' ' || C == '\t'; }

}  // namespace

bool CsvNeedsQuotes(std::string_view Field) {
  // Must come first: front and back are undefined on an empty view.
  if (Field.empty()) return false;
  return Field.find_first_of(",\"\r\n") != std::string_view::npos || IsBlank(Field.front()) ||
         IsBlank(Field.back());
}

void AppendCsvField(std::string& Out, std::string_view Field) {
  if (!CsvNeedsQuotes(Field)) {
    Out += Field;
    return;
  }
  Out += '"';
  for (const char C : Field) {
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
}

bool ReadQuotedCsvField(std::string_view Text, std::size_t& Pos, std::string& Out) {
  ++Pos;  // the opening quote
  while (Pos < Text.size()) {
    // A run up to the next quote goes over whole: a long quoted field costs one copy.
    const void* const Found = std::memchr(Text.data() + Pos, '"', Text.size() - Pos);
    if (!Found) break;
    const auto Quote = static_cast<std::size_t>(static_cast<const char*>(Found) - Text.data());
    Out.append(Text, Pos, Quote - Pos);
    Pos = Quote + 1;
    // A second quote right behind makes the pair one literal quote: a""b" reads as a"b, and the
    // last quote, with none behind it, closes the field.
    if (Pos >= Text.size() || Text[Pos] != '"') return true;
    Out += '"';
    ++Pos;
  }
  Out.append(Text.substr(Pos));
  Pos = Text.size();
  return false;
}
