// The text form description of a window: one object per block, properties set by name.
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     VertScrollBar.Tracking = True
//     OnCreate = FormCreate
//     object MasterPanel: TPanel
//       Align = alTop
//     end
//   end
//
// Values are integers, quoted texts ('' for a quote), identifiers (enumeration values,
// colours, True/False, handler names) and sets ([fsBold, fsItalic]).
#pragma once

#include "Types.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TComponent;

class TFormDescriptionError : public std::runtime_error {
 public:
  TFormDescriptionError(int Line, const std::string& Message);
  int Line() const { return FLine; }

 private:
  int FLine;
};

struct TPropertyValue {
  enum TKind { pkInteger, pkString, pkIdentifier, pkSet } Kind = pkInteger;
  long long Integer = 0;
  std::string Text;                // the string, or the identifier
  std::vector<std::string> Items;  // the members of a set
  int Line = 0;

  // Typed readers; each throws TFormDescriptionError naming the line on a mismatch.
  int AsInteger() const;
  const std::string& AsString() const;
  const std::string& AsIdentifier() const;
  bool AsBoolean() const;
  TColor AsColor() const;
  // The value of an enumeration that the identifier names, looked up in the enumeration's
  // table of names.
  template <class E, std::size_t N>
  E AsEnum(const TEnumName<E> (&Names)[N]) const {
    return EnumValue(AsIdentifier(), Names);
  }
  // The value Name stands for in an enumeration's table (an identifier, or a member of a set).
  // An unknown name fails in the same words for every enumeration, listing the names it takes.
  template <class E, std::size_t N>
  E EnumValue(const std::string& Name, const TEnumName<E> (&Names)[N]) const {
    std::string Known;
    for (const TEnumName<E>& Entry : Names) {
      if (Name == Entry.Name) return Entry.Value;
      Known += Known.empty() ? "" : ", ";
      Known += Entry.Name;
    }
    Fail(Name + " is not one of " + Known);
  }
  [[noreturn]] void Fail(const std::string& Message) const;
};

struct TObjectDescription {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<std::pair<std::string, TPropertyValue>> Properties;
  std::vector<TObjectDescription> Children;
};

// Throws TFormDescriptionError with the line of the first fault.
TObjectDescription ParseFormDescription(const std::string& Text);

// What a form class offers to its description: fields that receive the created controls, and
// handlers that events name.
class TFormBindings {
 public:
  template <class C>
  void Field(const std::string& Name, C*& Reference) {
    FFields[Name] = [&Reference](TComponent* Component) {
      Reference = dynamic_cast<C*>(Component);
      return Reference != nullptr;
    };
  }
  void Method(const std::string& Name, TNotifyEvent Handler) {
    FMethods[Name] = std::move(Handler);
  }

  // Binds a created component to its field; false if no field of that name takes it.
  bool BindField(const std::string& Name, TComponent* Component) const;
  bool HasField(const std::string& Name) const { return FFields.contains(Name); }
  // The first field no created component was bound to, or an empty text.
  std::string UnboundField() const;
  // The handler named by an event property; throws naming the line when there is none.
  TNotifyEvent Handler(const TPropertyValue& Value) const;

 private:
  std::map<std::string, std::function<bool(TComponent*)>> FFields;
  mutable std::map<std::string, bool> FBound;
  std::map<std::string, TNotifyEvent> FMethods;
};
