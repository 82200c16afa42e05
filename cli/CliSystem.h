#pragma once
// What quillonscan-cli needs of its system besides files and stop requests: its arguments in
// UTF-8, and a console that shows UTF-8 text and the progress line. One source per system.

#include <string>
#include <vector>

// The arguments, the program's own name first, in UTF-8. On Windows argv is in the ANSI code
// page, which cannot hold every file name, so they come from the wide command line instead.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// For the program's lifetime. On Windows the console takes UTF-8 output and the cursor
// controls of the progress line, and both are put back as they were at the end.
class TConsoleSession {
 public:
  TConsoleSession();
  ~TConsoleSession();
  TConsoleSession(const TConsoleSession&) = delete;
  TConsoleSession& operator=(const TConsoleSession&) = delete;

  // Standard error is a terminal that shows the progress line.
  bool ProgressTerminal() const;

 private:
  bool FProgressTerminal;
};
