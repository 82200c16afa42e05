/*
 * Parses the text of a form description into a tree of objects and converts their property values
 * on request. TParser keeps one current line and a column in it; ParseObject calls itself for
 * nested objects, and ParseValue stores each value with its kind and line. The As methods check
 * the kind later, when a value is used, and can still name the line it came from. TFormBindings
 * finds fields and handlers by name and remembers which fields were bound. Faults are thrown as
 * TFormDescriptionError.
 */
#include "FormDescription.h"

#include <cctype>
#include <charconv>
#include <cstdint>

TFormDescriptionError::TFormDescriptionError(int Line, const std::string& Message)
    : std::runtime_error("form description, line " + std::to_string(Line) + ": " + Message),
      FLine(Line) {}

// Does not return, which lets AsBoolean and AsColor end with it instead of a value.
void TPropertyValue::Fail(const std::string& Message) const {
  throw TFormDescriptionError(Line, Message);
}

int TPropertyValue::AsInteger() const {
  if (Kind != pkInteger) Fail("an integer is expected");
  // The parser accepts magnitudes up to 2^62, so the range of int is checked here before the cast.
  if (Integer < INT32_MIN || Integer > INT32_MAX) Fail("the integer is out of range");
  return static_cast<int>(Integer);
}

const std::string& TPropertyValue::AsString() const {
  if (Kind != pkString) Fail("a quoted text is expected");
  return Text;
}

const std::string& TPropertyValue::AsIdentifier() const {
  if (Kind != pkIdentifier) Fail("a name is expected");
  return Text;
}

// The comparison is exact: "true" in lower case is refused, and so are 0 and 1.
bool TPropertyValue::AsBoolean() const {
  if (Kind == pkIdentifier && Text == "True") return true;
  if (Kind == pkIdentifier && Text == "False") return false;
  Fail("True or False is expected");
}

TColor TPropertyValue::AsColor() const {
  if (Kind == pkInteger) {
    // A colour may be written as a signed or an unsigned 32-bit number, so -1 and $FFFFFFFF both
    // pass.
    if (Integer < INT32_MIN || Integer > UINT32_MAX) Fail("the colour is out of range");
    return static_cast<TColor>(Integer);
  }
  static const std::pair<const char*, TColor> Names[] = {{"clBlack", clBlack},
                                                         {"clMaroon", clMaroon},
                                                         {"clGreen", clGreen},
                                                         {"clNavy", clNavy},
                                                         {"clGray", clGray},
                                                         {"clSilver", clSilver},
                                                         {"clRed", clRed},
                                                         {"clLime", clLime},
                                                         {"clBlue", clBlue},
                                                         {"clWhite", clWhite},
                                                         {"clScrollBar", clScrollBar},
                                                         {"clWindow", clWindow},
                                                         {"clWindowText", clWindowText},
                                                         {"clHighlight", clHighlight},
                                                         {"clHighlightText", clHighlightText},
                                                         {"clBtnFace", clBtnFace},
                                                         {"clBtnShadow", clBtnShadow},
                                                         {"clGrayText", clGrayText},
                                                         {"clBtnText", clBtnText},
                                                         {"clBtnHighlight", clBtnHighlight}};
  // A name missing from the table ends in the same failure as a value of the wrong kind.
  if (Kind == pkIdentifier)
    for (const auto& [Name, Color] : Names)
      if (Text == Name) return Color;
  Fail("a colour is expected");
}

// False means either that no field has this name or that its setter refused the component. A
// refused field is not marked, so UnboundField can still report it.
bool TFormBindings::BindField(const std::string& Name, TComponent* Component) const {
  const auto Found = FFields.find(Name);
  const bool Bound = Found != FFields.end() && Found->second(Component);
  if (Bound) FBound[Name] = true;
  return Bound;
}

// Gives one field that has not been bound yet, or an empty string when none is left.
std::string TFormBindings::UnboundField() const {
  for (const auto& Field : FFields)
    if (!FBound.contains(Field.first)) return Field.first;
  return {};
}

// A value that is not a name fails in AsIdentifier; an unknown name fails here, on the line of the
// property.
TNotifyEvent TFormBindings::Handler(const TPropertyValue& Value) const {
  const auto Found = FMethods.find(Value.AsIdentifier());
  if (Found == FMethods.end()) Value.Fail("the form has no handler named " + Value.Text);
  return Found->second;
}

namespace {

// Reads the text once from front to back. The position is never reset, so each parser serves for
// one Parse.
class TParser {
 public:
  explicit TParser(const std::string& Text) : FText(Text) {}

  TObjectDescription Parse() {
    NextLine();
    // The line is given as 1 because FLineNumber is 0 for an empty text, and the last blank line's
    // number for one of blanks alone.
    if (FAtEnd) throw TFormDescriptionError(1, "the description is empty");
    TObjectDescription Root = ParseObject();
    // A description has a single root, so after its 'end' only blank lines may follow.
    NextLine();
    if (!FAtEnd) Fail("text after the last 'end'");
    return Root;
  }

 private:
  // Moves to the next line that holds something; FLine is its text without indentation.
  void NextLine() {
    while (FPos < FText.size()) {
      const std::size_t End = FText.find('\n', FPos);
      const std::size_t Stop = End == std::string::npos ? FText.size() : End;
      std::string Line = FText.substr(FPos, Stop - FPos);
      // Steps over the line break, or stops at the end of a last line without one. For "a\nb" FPos
      // goes 0, 2, 3.
      FPos = Stop == FText.size() ? Stop : Stop + 1;
      // Blank lines count too, so that the numbers in error messages match the text.
      ++FLineNumber;
      // Drops the rest of a CR LF line end, which would otherwise count as unexpected text.
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      const std::size_t First = Line.find_first_not_of(" \t");
      if (First == std::string::npos) continue;
      FLine = Line.substr(First);
      FCol = 0;
      return;
    }
    FAtEnd = true;
    FLine.clear();
  }

  [[noreturn]] void Fail(const std::string& Message) const {
    throw TFormDescriptionError(FLineNumber, Message);
  }

  void SkipSpaces() {
    while (FCol < FLine.size() && (FLine[FCol] == ' ' || FLine[FCol] == '\t')) ++FCol;
  }

  static bool IsNameChar(char C, bool First) {
    return std::isalpha(static_cast<unsigned char>(C)) != 0 || C == '_' ||
           (!First && std::isdigit(static_cast<unsigned char>(C)) != 0);
  }

  // With Dotted, a name such as Font.Color is read as one piece. First bars a digit or a dot at
  // the start, and an empty name is a fault.
  std::string ReadName(bool Dotted) {
    SkipSpaces();
    const std::size_t Start = FCol;
    bool First = true;
    while (FCol < FLine.size() &&
           (IsNameChar(FLine[FCol], First) || (Dotted && !First && FLine[FCol] == '.'))) {
      ++FCol;
      First = false;
    }
    if (FCol == Start) Fail("a name is expected");
    return FLine.substr(Start, FCol - Start);
  }

  void Expect(char C) {
    SkipSpaces();
    if (FCol >= FLine.size() || FLine[FCol] != C) Fail(std::string("'") + C + "' is expected");
    ++FCol;
  }

  void ExpectLineEnd() {
    SkipSpaces();
    if (FCol != FLine.size()) Fail("unexpected text: " + FLine.substr(FCol));
  }

  TObjectDescription ParseObject() {
    TObjectDescription Object;
    // The current line must be the object's header. Its number is taken now because reading the
    // body moves FLineNumber on.
    Object.Line = FLineNumber;
    if (ReadName(false) != "object") Fail("'object' is expected");
    Object.Name = ReadName(false);
    Expect(':');
    Object.ClassName = ReadName(false);
    ExpectLineEnd();
    for (;;) {
      NextLine();
      if (FAtEnd) Fail("'end' is missing for object " + Object.Name);
      // Indentation is already gone and plays no part in nesting: 'end' closes the innermost open
      // object.
      if (FLine == "end") return Object;
      // The blank in the pattern keeps a property whose name merely begins with "object" from
      // being taken for a child. The nested call consumes the child's own 'end', so this loop goes
      // on with the line after it.
      if (FLine.rfind("object ", 0) == 0) {
        Object.Children.push_back(ParseObject());
        continue;
      }
      std::string Name = ReadName(true);
      Expect('=');
      TPropertyValue Value = ParseValue();
      ExpectLineEnd();
      Object.Properties.emplace_back(std::move(Name), std::move(Value));
    }
  }

  TPropertyValue ParseValue() {
    SkipSpaces();
    TPropertyValue Value;
    Value.Line = FLineNumber;
    // Guards the character read below, for a line that stops after '='.
    if (FCol >= FLine.size()) Fail("a value is expected");
    const char C = FLine[FCol];
    if (C == '\'') {
      Value.Kind = TPropertyValue::pkString;
      Value.Text = ReadQuoted();
    } else if (C == '[') {
      Value.Kind = TPropertyValue::pkSet;
      ++FCol;
      SkipSpaces();
      // An empty set is handled first because the loop below demands a name. For the same reason
      // "[a,]" fails after the comma.
      if (FCol < FLine.size() && FLine[FCol] == ']') {
        ++FCol;
        return Value;
      }
      for (;;) {
        Value.Items.push_back(ReadName(false));
        SkipSpaces();
        if (FCol < FLine.size() && FLine[FCol] == ',') {
          ++FCol;
          continue;
        }
        Expect(']');
        break;
      }
    } else if (C == '-' || C == '$' || std::isdigit(static_cast<unsigned char>(C)) != 0) {
      Value.Kind = TPropertyValue::pkInteger;
      Value.Integer = ReadInteger();
    } else {
      // Whatever is left must be a name, such as True, clRed or a handler; another character makes
      // ReadName fail.
      Value.Kind = TPropertyValue::pkIdentifier;
      Value.Text = ReadName(false);
    }
    return Value;
  }

  // Called with FCol on a minus sign, a '$' or a digit. The sign comes before the '$', so "-$10"
  // gives -16.
  long long ReadInteger() {
    bool Negative = false;
    if (FLine[FCol] == '-') {
      Negative = true;
      ++FCol;
    }
    int Base = 10;
    if (FCol < FLine.size() && FLine[FCol] == '$') {
      Base = 16;
      ++FCol;
    }
    // Unsigned digits only: a second sign is a fault, not part of the number.
    unsigned long long Magnitude = 0;
    const char* Begin = FLine.data() + FCol;
    const char* End = FLine.data() + FLine.size();
    // Stops at the first character that is not a digit of the base. For "12ab" it yields 12, and
    // ExpectLineEnd then rejects "ab".
    const auto [Stop, Error] = std::from_chars(Begin, End, Magnitude, Base);
    if (Error == std::errc::result_out_of_range) Fail("the number is out of range");
    if (Error != std::errc() || Stop == Begin) Fail("a number is expected");
    FCol += static_cast<std::size_t>(Stop - Begin);
    constexpr unsigned long long Largest = 1ULL << 62;  // far beyond any property's range
    // The limit also keeps the cast and the negation below within long long.
    if (Magnitude > Largest) Fail("the number is out of range");
    const auto Value = static_cast<long long>(Magnitude);
    return Negative ? -Value : Value;
  }

  // A doubled quote stands for one quote, so 'It''s' gives It's. Reading stays within FLine, so a
  // text cannot run over several lines.
  std::string ReadQuoted() {
    std::string Result;
    ++FCol;  // opening quote
    for (;;) {
      if (FCol >= FLine.size()) Fail("the quoted text is not closed");
      const char C = FLine[FCol++];
      if (C != '\'') {
        Result += C;
      } else if (FCol < FLine.size() && FLine[FCol] == '\'') {
        Result += '\'';
        ++FCol;
      } else {
        return Result;
      }
    }
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& FText;
  // Start of the next unread line in FText, whereas FCol counts within FLine.
  std::size_t FPos = 0;
  int FLineNumber = 0;
  std::string FLine;
  std::size_t FCol = 0;
  bool FAtEnd = false;
};

}  // namespace

// The parser is a temporary that ends with this expression, before the caller's Text can go.
TObjectDescription ParseFormDescription(const std::string& Text) { return TParser(Text).Parse(); }
