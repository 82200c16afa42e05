// The channel table file from arbitrary bytes. A refused file leaves the table as it was and
// says where in the one form "<file>:<line>:<column>: <what>"; a file taken is written out and
// read back to the same table, and that text writes out the same again.
#include "FuzzInput.h"
#include "TableFile.h"

#include <string>

namespace {

bool IsNumber(std::string_view Text) {
  return !Text.empty() && Text.front() != '0' &&
         Text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "f.csv:<line>:<column>: <what>" on one line, line and column counted from 1.
bool IsPlacedMessage(std::string_view Error) {
  constexpr std::string_view File = "f.csv:";
  if (!Error.starts_with(File)) return false;
  Error.remove_prefix(File.size());
  const std::size_t LineEnd = Error.find(':');
  if (LineEnd == std::string_view::npos || !IsNumber(Error.substr(0, LineEnd))) return false;
  Error.remove_prefix(LineEnd + 1);
  const std::size_t ColumnEnd = Error.find(": ");
  if (ColumnEnd == std::string_view::npos || !IsNumber(Error.substr(0, ColumnEnd))) return false;
  Error.remove_prefix(ColumnEnd + 2);
  if (Error.empty()) return false;
  for (const char C : Error)
    if (static_cast<unsigned char>(C) < 0x20 || C == '\x7F') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TChannelTable Table;
  TChannelSetup Marker;
  Marker.Name = "kept on a refusal";
  FUZZ_REQUIRE(Table.Set(0, Marker).empty());
  const TChannelTable Before = Table;

  std::string Error;
  if (!ParseTable(Text, "f.csv", Table, Error)) {
    FUZZ_REQUIRE(Table == Before);
    if (!IsPlacedMessage(Error)) std::fprintf(stderr, "message: %s\n", Error.c_str());
    FUZZ_REQUIRE(IsPlacedMessage(Error));
    return 0;
  }
  const std::string Written = TableText(Table);
  TChannelTable Again;
  const bool ReadBack = ParseTable(Written, "f.csv", Again, Error);
  if (!ReadBack) std::fprintf(stderr, "read back: %s\n", Error.c_str());
  FUZZ_REQUIRE(ReadBack);
  FUZZ_REQUIRE(Again == Table);
  FUZZ_REQUIRE(TableText(Again) == Written);
  return 0;
}
