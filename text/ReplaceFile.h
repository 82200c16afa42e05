#pragma once
// A file replaced whole: the text goes to NAME.tmp beside it, is synced to the disk and renamed
// over NAME, so a reader (or a crash) sees the old file or the whole new one, never a part.

#include <string>
#include <string_view>

enum TReplaceStep {
  rsCreate,   // the temporary file could not be made
  rsWrite,    // nor written or synced
  rsReplace,  // nor renamed over the file
};

struct TReplaceFault {
  TReplaceStep Step = rsCreate;
  std::string File;    // the temporary file, or the file for rsReplace
  std::string Reason;  // the system's own words
};

std::string TemporaryPathFor(const std::string& Path);

// Path and its temporary file are UTF-8. On failure no temporary file is left and Fault says
// where and why; each caller words its message from it.
bool ReplaceFile(const std::string& Path, std::string_view Text, TReplaceFault& Fault);
