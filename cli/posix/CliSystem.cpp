/*
 * Hands the arguments on unchanged and asks once, at construction, whether standard error is a
 * terminal.
 */
#include "CliSystem.h"

#include <unistd.h>

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

TConsoleSession::TConsoleSession() : FProgressTerminal(::isatty(STDERR_FILENO) == 1) {}

TConsoleSession::~TConsoleSession() = default;

bool TConsoleSession::ProgressTerminal() const { return FProgressTerminal; }
