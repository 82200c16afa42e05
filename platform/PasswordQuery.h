// Asking for a password: one line whose typing is never shown.
#pragma once

#include <string>

class TForm;

// As InputQuery, the text typed echoed as dots, Value empty at first; true and Value set when
// the user accepts. Once the application's end has begun it answers as if cancelled.
bool PasswordQuery(TForm* Parent, const std::string& Caption, const std::string& Prompt,
                   std::string& Value);
