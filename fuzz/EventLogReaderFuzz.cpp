// An event log read back from arbitrary bytes. The reader gives no more events than the lines
// that end; its note and its error are one line each, name the file and the line, and never
// come together; what it reads, written again and read again, reads the same and writes the
// same text, with no error and no note.
#include <cstring>
#include <string>

#include "EventLog.h"
#include "FuzzInput.h"

namespace {

bool OneLine(const std::string& Text) {
  for (const char C : Text)
    if (C == '\n' || C == '\r') return false;
  return true;
}

// "e.jsonl:<line>: ..." with a line from 1 to Last.
bool NamesLine(const std::string& Text, uint64_t Last) {
  constexpr std::string_view Name = "e.jsonl:";
  if (Text.rfind(Name, 0) != 0 || !OneLine(Text)) return false;
  std::size_t At = Name.size();
  uint64_t Line = 0;
  while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9' && Line < Last + 1)
    Line = Line * 10 + static_cast<uint64_t>(Text[At++] - '0');
  return Line >= 1 && Line <= Last && Text.compare(At, 2, ": ") == 0;
}

std::string Written(const std::vector<TEvent>& Events) {
  std::string Text;
  for (const TEvent& Event : Events) AppendEventLine(Text, Event);
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  uint64_t LineEnds = 0;
  for (const char C : Bytes) LineEnds += C == '\n';

  const TEventLogContents Read = ReadEventLogBytes(Bytes, "e.jsonl");
  FUZZ_REQUIRE(Read.Events.size() <= LineEnds);
  FUZZ_REQUIRE(Read.Error.empty() || Read.Note.empty());
  FUZZ_REQUIRE(Read.Error.empty() || NamesLine(Read.Error, LineEnds + 1));
  FUZZ_REQUIRE(Read.Note.empty() || NamesLine(Read.Note, LineEnds + 1));
  // Only a piece with no LF after it is cut short.
  FUZZ_REQUIRE(Read.Note.empty() == (Bytes.empty() || Bytes.back() == '\n' || !Read.Error.empty()));

  const std::string Once = Written(Read.Events);
  const TEventLogContents Again = ReadEventLogBytes(Once, "e.jsonl");
  FUZZ_REQUIRE(Again.Error.empty() && Again.Note.empty());
  FUZZ_REQUIRE(Again.Events.size() == Read.Events.size());
  FUZZ_REQUIRE(Written(Again.Events) == Once);
  for (std::size_t I = 0; I < Read.Events.size(); ++I) {
    const TEvent& A = Read.Events[I];
    const TEvent& B = Again.Events[I];
    FUZZ_REQUIRE(A.Utc == B.Utc && A.Scan == B.Scan && A.Kind == B.Kind && A.Channel == B.Channel &&
                 A.Value.has_value() == B.Value.has_value());
    // Bit for bit, the sign of zero included; NaN stays NaN.
    if (A.Value && *A.Value == *A.Value)
      FUZZ_REQUIRE(std::memcmp(&*A.Value, &*B.Value, sizeof(double)) == 0);
  }
  return 0;
}
