/*
 * Writes the text to a temporary file, syncs and closes it, and only then renames it over the
 * target, so a failure at an earlier step never touches the target.
 */
#include "ReplaceFile.h"

#include "SystemFile.h"

std::string TemporaryPathFor(const std::string& Path) { return Path + ".tmp"; }

bool ReplaceFile(const std::string& Path, std::string_view Text, TReplaceFault& Fault) {
  const std::string Temporary = TemporaryPathFor(Path);
  const auto Fail = [&](TReplaceStep Step, const std::string& File, int Error) {
    Fault = TReplaceFault{Step, File, SystemErrorText(Error)};
    TSystemFile::Remove(Temporary);
    return false;
  };
  TSystemFile File;
  if (!File.Open(Temporary, faReplace)) {
    Fault = TReplaceFault{rsCreate, Temporary, SystemErrorText(File.Error())};
    return false;
  }
  std::size_t Done = 0;
  if (!File.Write(Text.data(), Text.size(), Done) || !File.Sync()) {
    // Saved before Close and Remove run, so the fault carries the code of the failed write or
    // sync.
    const int Error = File.Error();
    File.Close();
    return Fail(rsWrite, Temporary, Error);
  }
  File.Close();
  int Error = 0;
  if (!TSystemFile::Rename(Temporary, Path, Error)) return Fail(rsReplace, Path, Error);
  return true;
}
