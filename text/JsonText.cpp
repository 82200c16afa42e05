#include "JsonText.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool ReadHex4(std::string_view Text, std::size_t& Pos, std::uint32_t& Value) {
  if (Text.size() - Pos < 4) return false;
  Value = 0;
  for (int I = 0; I < 4; ++I) {
    const int Digit = HexDigit(Text[Pos++]);
    if (Digit < 0) return false;
    Value = Value * 16 + static_cast<std::uint32_t>(Digit);
  }
  return true;
}

void AppendUtf8(std::string& Out, std::uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (CodePoint >> 18));
    Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

// One escape after its backslash; Pos moves past it.
bool ReadEscape(std::string_view Text, std::size_t& Pos, std::string& Out) {
  if (Pos >= Text.size()) return false;
  const char C = Text[Pos++];
  switch (C) {
    case '"':
    case '\\':
    case '/':
      Out += C;
      return true;
    case 'b':
      Out += '\b';
      return true;
    case 'f':
      Out += '\f';
      return true;
    case 'n':
      Out += '\n';
      return true;
    case 'r':
      Out += '\r';
      return true;
    case 't':
      Out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  std::uint32_t CodePoint = 0;
  if (!ReadHex4(Text, Pos, CodePoint)) return false;
  if (CodePoint >= 0xDC00 && CodePoint <= 0xDFFF) return false;  // a second half alone
  if (CodePoint >= 0xD800 && CodePoint <= 0xDBFF) {
    std::uint32_t Low = 0;
    if (Text.substr(Pos, 2) != "\\u") return false;
    Pos += 2;
    if (!ReadHex4(Text, Pos, Low) || Low < 0xDC00 || Low > 0xDFFF) return false;
    CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (Low - 0xDC00);
  }
  AppendUtf8(Out, CodePoint);
  return true;
}

class TDocumentParser {
 public:
  explicit TDocumentParser(std::string_view Text) : FText(Text) {}

  bool Parse(TJsonValue& Value, std::string& Error) {
    if (!ReadValue(Value, 0)) {
      Error = FReason + " at byte " + std::to_string(FPos + 1);
      return false;
    }
    SkipJsonSpace(FText, FPos);
    if (FPos != FText.size()) {
      Error = "text after the document at byte " + std::to_string(FPos + 1);
      return false;
    }
    return true;
  }

 private:
  // A sidecar nests three deep; anything far deeper is not one.
  static constexpr int DeepestNesting = 64;

  bool Fail(const char* Reason) {
    FReason = Reason;
    return false;
  }

  bool Literal(std::string_view Word) {
    if (FText.substr(FPos, Word.size()) != Word) return Fail("not a JSON value");
    FPos += Word.size();
    return true;
  }

  bool ReadValue(TJsonValue& Value, int Depth) {
    SkipJsonSpace(FText, FPos);
    if (FPos >= FText.size()) return Fail("the document ends early");
    switch (FText[FPos]) {
      case '{':
        return ReadObject(Value, Depth);
      case '[':
        return ReadArray(Value, Depth);
      case '"': {
        Value.Kind = TJsonValue::jkString;
        std::string_view View;
        if (!ReadJsonString(FText, FPos, View, FScratch)) return Fail("not a JSON string");
        Value.Text = std::string(View);
        return true;
      }
      case 'n':
        Value.Kind = TJsonValue::jkNull;
        return Literal("null");
      case 't':
        Value.Kind = TJsonValue::jkTrue;
        return Literal("true");
      case 'f':
        Value.Kind = TJsonValue::jkFalse;
        return Literal("false");
      default:
        break;
    }
    const std::string_view Number = JsonNumberText(FText, FPos);
    if (Number.empty()) return Fail("not a JSON value");
    Value.Kind = TJsonValue::jkNumber;
    const auto [End, Code] =
        std::from_chars(Number.data(), Number.data() + Number.size(), Value.Number);
    if (Code != std::errc() || End != Number.data() + Number.size())
      return Fail("not a number JSON can hold");
    return true;
  }

  bool ReadArray(TJsonValue& Value, int Depth) {
    if (Depth >= DeepestNesting) return Fail("nested too deep");
    Value.Kind = TJsonValue::jkArray;
    ++FPos;
    SkipJsonSpace(FText, FPos);
    if (FPos < FText.size() && FText[FPos] == ']') {
      ++FPos;
      return true;
    }
    while (true) {
      Value.Items.emplace_back();
      if (!ReadValue(Value.Items.back(), Depth + 1)) return false;
      SkipJsonSpace(FText, FPos);
      if (FPos >= FText.size()) return Fail("the document ends early");
      const char C = FText[FPos++];
      if (C == ']') return true;
      if (C != ',') return Fail("',' or ']' expected");
    }
  }

  bool ReadObject(TJsonValue& Value, int Depth) {
    if (Depth >= DeepestNesting) return Fail("nested too deep");
    Value.Kind = TJsonValue::jkObject;
    ++FPos;
    SkipJsonSpace(FText, FPos);
    if (FPos < FText.size() && FText[FPos] == '}') {
      ++FPos;
      return true;
    }
    while (true) {
      SkipJsonSpace(FText, FPos);
      std::string_view Key;
      if (FPos >= FText.size() || FText[FPos] != '"' || !ReadJsonString(FText, FPos, Key, FScratch))
        return Fail("a member's name expected");
      Value.Keys.emplace_back(Key);
      SkipJsonSpace(FText, FPos);
      if (FPos >= FText.size() || FText[FPos] != ':') return Fail("':' expected");
      ++FPos;
      Value.Items.emplace_back();
      if (!ReadValue(Value.Items.back(), Depth + 1)) return false;
      SkipJsonSpace(FText, FPos);
      if (FPos >= FText.size()) return Fail("the document ends early");
      const char C = FText[FPos++];
      if (C == '}') return true;
      if (C != ',') return Fail("',' or '}' expected");
    }
  }

  std::string_view FText;
  std::size_t FPos = 0;
  std::string FScratch;
  std::string FReason;
};

}  // namespace

void SkipJsonSpace(std::string_view Text, std::size_t& Pos) {
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C != ' ' && C != '\t' && C != '\r' && C != '\n') return;
    ++Pos;
  }
}

bool ReadJsonString(std::string_view Text, std::size_t& Pos, std::string_view& View,
                    std::string& Scratch) {
  const std::size_t Start = ++Pos;  // past the opening quote
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C == '"') {
      View = Text.substr(Start, Pos - Start);
      ++Pos;
      return true;
    }
    if (C == '\\') break;
    if (static_cast<unsigned char>(C) < 0x20) return false;
    ++Pos;
  }
  if (Pos >= Text.size()) return false;
  // Escapes: decoded into Scratch from here on.
  Scratch.assign(Text.substr(Start, Pos - Start));
  while (Pos < Text.size()) {
    const char C = Text[Pos++];
    if (C == '"') {
      View = Scratch;
      return true;
    }
    if (static_cast<unsigned char>(C) < 0x20) return false;
    if (C != '\\') {
      Scratch += C;
    } else if (!ReadEscape(Text, Pos, Scratch)) {
      return false;
    }
  }
  return false;
}

std::string_view JsonNumberText(std::string_view Text, std::size_t& Pos) {
  const std::size_t Start = Pos;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (!((C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == 'e' || C == 'E'))
      break;
    ++Pos;
  }
  return Text.substr(Start, Pos - Start);
}

const TJsonValue* TJsonValue::Find(std::string_view Key) const {
  if (Kind != jkObject) return nullptr;
  for (std::size_t I = 0; I < Keys.size(); ++I)
    if (Keys[I] == Key) return &Items[I];
  return nullptr;
}

bool ParseJsonDocument(std::string_view Text, TJsonValue& Value, std::string& Error) {
  Value = TJsonValue();
  return TDocumentParser(Text).Parse(Value, Error);
}
