// The event log read back, line by line with text/'s JSON pieces: a line is one flat object,
// so no document reader and no nesting to guard.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "EventLog.h"
#include "FileValues.h"
#include "JsonText.h"

namespace {

// Larger than any run's log by far; a file beyond it is not one.
constexpr std::uint64_t LargestEventLog = 256u << 20;

// A value as this reader takes it: a string, a number's text, or a literal.
struct TValue {
  // Text holds a string's decoded characters, or a number or literal as it stands in the line, so
  // that each member can parse it as its own type and an error can show it.
  enum { vString, vNumber, vLiteral } Type;
  std::string Text;
};

// Shortens a long text for a message. AppendJsonString ends with the closing quote, so the dots go
// in one place before the end: 50 letters show as the first 40 and then "..." inside the quotes.
std::string Quoted(std::string_view Text) {
  std::string Out;
  AppendJsonString(Out, Text.substr(0, 40));
  if (Text.size() > 40) Out.insert(Out.size() - 1, "...");
  return Out;
}

// A cursor for one pass over one line. Read walks the members, Value takes the value at FPos and
// Member checks it and stores it in the event. FLine is only a view, so the bytes must outlive the
// reader.
class TLineReader {
 public:
  explicit TLineReader(std::string_view Line) : FLine(Line) {}

  // False with What set on a line that is not an event.
  bool Read(TEvent& Event, std::string& What);

 private:
  bool Value(TValue& Out);
  bool Member(std::string_view Key, const TValue& Value, TEvent& Event, std::string& What);

  std::string_view FLine;
  std::size_t FPos = 0;
  std::string FScratch;
};

// Takes the value at FPos and moves past it. An object or an array fits none of the three forms
// and fails, which keeps nested values out even under a key the reader does not know.
bool TLineReader::Value(TValue& Out) {
  if (FPos >= FLine.size()) return false;
  if (FLine[FPos] == '"') {
    std::string_view View;
    if (!ReadJsonString(FLine, FPos, View, FScratch)) return false;
    // Copied because the view may point into FScratch, which is handed out again for the next
    // string.
    Out = {TValue::vString, std::string(View)};
    return true;
  }
  const std::string_view Number = JsonNumberText(FLine, FPos);
  if (!Number.empty()) {
    Out = {TValue::vNumber, std::string(Number)};
    return true;
  }
  // Compares a prefix only: of nullx it takes null and leaves the x to fail Read's check for a
  // comma or a brace.
  for (const std::string_view Literal : {"null", "true", "false"})
    if (FLine.substr(FPos, Literal.size()) == Literal) {
      FPos += Literal.size();
      Out = {TValue::vLiteral, std::string(Literal)};
      return true;
    }
  return false;
}

// The number must use up the whole text, and T decides what passes: 1.5 as int stops at the dot,
// -1 as uint64_t does not parse, and 1e999 as double is out of range. Reading uses it with double,
// where fractions pass.
template <typename T>
std::optional<T> WholeNumber(const TValue& Value) {
  T Number{};
  const char* const End = Value.Text.data() + Value.Text.size();
  const auto [Stop, Code] = std::from_chars(Value.Text.data(), End, Number);
  if (Value.Type != TValue::vNumber || Code != std::errc() || Stop != End) return std::nullopt;
  return Number;
}

// Undoes the quoting AppendEventLine gives a value that is not finite; a number in quotes, such as
// "5", is refused.
std::optional<double> Reading(const TValue& Value) {
  if (Value.Type == TValue::vString) {
    if (Value.Text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (Value.Text == "+Inf") return std::numeric_limits<double>::infinity();
    if (Value.Text == "-Inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
  }
  return WholeNumber<double>(Value);
}

// Checks one member by its key and stores it. On a refusal What gets the key and the reason, to
// which ReadEventLogBytes adds the file and line.
bool TLineReader::Member(std::string_view Key, const TValue& Value, TEvent& Event,
                         std::string& What) {
  const auto Refuse = [&](const std::string& Why) {
    What = std::string(Key) + ": " + Why;
    return false;
  };
  const std::string Shown = Value.Type == TValue::vString ? Quoted(Value.Text) : Value.Text;
  if (Key == "time") {
    const std::optional<int64_t> Ms =
        Value.Type == TValue::vString ? ParseUtcMs(Value.Text) : std::nullopt;
    using namespace std::chrono;
    // What the system clock can hold, so the conversion cannot overflow.
    constexpr int64_t Reach = duration_cast<milliseconds>(system_clock::duration::max()).count();
    // With a 64-bit clock of nanosecond ticks Reach falls in the year 2262, so a time in 2300 is
    // refused even when it is well formed.
    if (!Ms || *Ms > Reach || *Ms < -Reach)
      return Refuse(Shown + " is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ");
    Event.Utc = system_clock::time_point(duration_cast<system_clock::duration>(milliseconds(*Ms)));
  } else if (Key == "scan") {
    const auto Scan = WholeNumber<uint64_t>(Value);
    if (!Scan) return Refuse(Shown + " is not a scan number (a whole number from 0)");
    Event.Scan = *Scan;
  } else if (Key == "kind") {
    const auto Kind = Value.Type == TValue::vString ? EventKindOf(Value.Text) : std::nullopt;
    if (!Kind) return Refuse(Shown + " is not a kind of event");
    Event.Kind = *Kind;
  } else if (Key == "channel") {
    const auto Channel = WholeNumber<int>(Value);
    // TEvent uses -1 for "no channel" and the writer then leaves the member out, so a negative
    // number in a log is an error.
    if (!Channel || *Channel < 0) return Refuse(Shown + " is not a channel number (from 0)");
    Event.Channel = *Channel;
  } else if (Key == "name") {
    if (Value.Type != TValue::vString) return Refuse(Shown + " is not a text");
    Event.ChannelName = Value.Text;
  } else if (Key == "value") {
    const auto Number = Reading(Value);
    if (!Number) return Refuse(Shown + " is not a number, \"NaN\", \"+Inf\" or \"-Inf\"");
    Event.Value = Number;
  } else if (Key == "seq") {
    const auto Seq = WholeNumber<uint64_t>(Value);
    if (!Seq) return Refuse(Shown + " is not a sequence number (a whole number from 0)");
    Event.Seq = *Seq;
  } else if (Key == "text") {
    if (Value.Type != TValue::vString) return Refuse(Shown + " is not a text");
    Event.Text = Value.Text;
  }
  // Members a later program adds are passed over.
  return true;
}

bool TLineReader::Read(TEvent& Event, std::string& What) {
  const auto Refuse = [&](std::string Why) {
    What = std::move(Why);
    return false;
  };
  SkipJsonSpace(FLine, FPos);
  if (FPos >= FLine.size() || FLine[FPos] != '{') return Refuse("not a JSON object");
  ++FPos;
  constexpr std::string_view Required[] = {"time", "scan", "kind", "text"};
  std::vector<std::string> Seen;
  SkipJsonSpace(FLine, FPos);
  // An empty object skips the loop and is refused further down for its missing "time".
  const bool Empty = FPos < FLine.size() && FLine[FPos] == '}';
  if (Empty) ++FPos;
  for (bool More = !Empty; More;) {
    std::string_view KeyView;
    // A comma leads back here, so a trailing one is refused: {"scan":1,} fails at byte 11, the
    // brace. Byte numbers in messages count from 1.
    if (FPos >= FLine.size() || FLine[FPos] != '"' ||
        !ReadJsonString(FLine, FPos, KeyView, FScratch))
      return Refuse("not a JSON object: a member's name at byte " + std::to_string(FPos + 1));
    // Copied before Value runs, since that may overwrite FScratch while the key is still needed
    // for Member and the messages.
    const std::string Key(KeyView);
    if (std::find(Seen.begin(), Seen.end(), Key) != Seen.end())
      return Refuse(Quoted(Key) + " given twice");
    Seen.push_back(Key);
    SkipJsonSpace(FLine, FPos);
    if (FPos >= FLine.size() || FLine[FPos] != ':')
      return Refuse("not a JSON object: no ':' at byte " + std::to_string(FPos + 1));
    ++FPos;
    SkipJsonSpace(FLine, FPos);
    TValue Item;
    if (!Value(Item))
      return Refuse(Quoted(Key) + ": not a text, a number or a literal at byte " +
                    std::to_string(FPos + 1));
    // A null is passed over before Member sees it, and the event's field keeps its default.
    if (!(Item.Type == TValue::vLiteral && Item.Text == "null") && !Member(Key, Item, Event, What))
      return false;
    SkipJsonSpace(FLine, FPos);
    if (FPos < FLine.size() && FLine[FPos] == ',') {
      ++FPos;
      SkipJsonSpace(FLine, FPos);
      continue;
    }
    if (FPos < FLine.size() && FLine[FPos] == '}') {
      ++FPos;
      More = false;
      continue;
    }
    return Refuse("not a JSON object: no ',' or '}' at byte " + std::to_string(FPos + 1));
  }
  SkipJsonSpace(FLine, FPos);
  if (FPos != FLine.size())
    return Refuse("text after the object at byte " + std::to_string(FPos + 1));
  // Checked once the object has closed, so a syntax error is reported ahead of a missing member.
  for (const std::string_view Key : Required)
    if (std::find(Seen.begin(), Seen.end(), Key) == Seen.end())
      return Refuse("no \"" + std::string(Key) + "\"");
  return true;
}

}  // namespace

// Number counts from 1 and includes the line at fault. A blank line is a bad line too, not one to
// skip.
TEventLogContents ReadEventLogBytes(std::string_view Bytes, const std::string& Name) {
  TEventLogContents Contents;
  uint64_t Number = 0;
  while (!Bytes.empty()) {
    ++Number;
    const std::size_t End = Bytes.find('\n');
    if (End == std::string_view::npos) {
      // The writer ends each event with its LF in the same write: this one was cut short.
      Contents.Note = Name + ":" + std::to_string(Number) +
                      ": the last line is cut short (the program stopped while writing it); "
                      "left out";
      break;
    }
    std::string_view Line = Bytes.substr(0, End);
    Bytes.remove_prefix(End + 1);
    // Lets a log whose line ends were turned into CRLF still be read.
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    TEvent Event;
    std::string What;
    // Each line gets a fresh reader, because FPos has to start at 0.
    if (!TLineReader(Line).Read(Event, What)) {
      Contents.Error = Name + ":" + std::to_string(Number) + ": " + What;
      break;
    }
    Contents.Events.push_back(std::move(Event));
  }
  return Contents;
}

TEventLogContents ReadEventLog(const std::string& Path) {
  TSystemFile File;
  std::uint64_t Size = 0;
  std::string Bytes;
  std::size_t Got = 0;
  TEventLogContents Failed;
  if (!File.Open(Path, faRead) || !File.Size(Size)) {
    Failed.Error = Path + ": cannot open: " + SystemErrorText(File.Error());
    return Failed;
  }
  // Tested before the buffer is sized, so an oversized file costs no memory.
  if (Size > LargestEventLog) {
    Failed.Error = Path + ": larger than 256 MiB: not an event log";
    return Failed;
  }
  Bytes.resize(static_cast<std::size_t>(Size));
  if (!File.ReadAt(Bytes.data(), Bytes.size(), 0, Got)) {
    Failed.Error = Path + ": cannot read: " + SystemErrorText(File.Error());
    return Failed;
  }
  // A file that shrank after its size was taken gives fewer bytes; the zeros resize put in their
  // place are dropped.
  Bytes.resize(Got);
  return ReadEventLogBytes(Bytes, Path);
}
