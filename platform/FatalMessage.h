#pragma once
// The last word of a program that ends on an error: on Windows, a windowed program started from
// Explorer or the Start menu has no standard error, so the message would reach no one; there it
// is shown in a box as well. Elsewhere, and wherever standard error leads somewhere, nothing.

#include <string>

void ShowFatalMessageWithoutConsole(const std::string& Program, const std::string& Message);
