#include "StampedFile.h"

#include <filesystem>
#include <system_error>

#include "OutputFile.h"
#include "PathText.h"
#include "SystemFile.h"

bool TStampedFile::Open(const std::string& Path, TUtc Utc, bool Replace,
                        const TRowFormatter& Formatter, const TMetaFor& MetaFor,
                        std::string& Error) {
  std::string Name = StampedPath(Path, Utc);
  while (!Replace && TSystemFile::Exists(Name)) {
    Utc = std::chrono::floor<std::chrono::milliseconds>(Utc) + std::chrono::milliseconds(1);
    Name = StampedPath(Path, Utc);
  }
  // The file first, holding its header alone: a failure leaves no sidecar or log behind for a
  // file that is not there, and touches none of a file of the same name. Then the sidecar,
  // before the first row, so a file never has rows its description does not cover.
  auto Output = std::make_unique<TOutputFile>();
  if (Output->Open(Name, Replace ? omReplace : omCreateNew, Formatter.Header(),
                   Formatter.FileStart(), TOutputFile::TClock::now()) != orNone) {
    Error = Output->ErrorText();
    return false;
  }
  if (MetaFor) {
    TRecordingMeta Meta = MetaFor(Utc);
    Meta.Events = EventLogNameFor(Name);
    if (!WriteMeta(Name, Meta, Error) || !OpenLog(Name, Error)) {
      Output.reset();
      std::string Ignored;
      RemoveRecordingFile(Name, Ignored);
      return false;
    }
  }
  FRows = std::make_unique<TRecordingSink>(Formatter);
  FRows->Start(std::move(Output), nullptr);
  FName = std::move(Name);
  FStarted = Utc;
  return true;
}

bool TStampedFile::OpenLog(const std::string& Name, std::string& Error) {
  if (!FLog.Open(EventLogPathFor(Name), false)) {
    Error = FLog.ErrorText();
    return false;
  }
  FLogged = true;
  return true;
}

void TStampedFile::Event(const TEvent& Event) {
  if (FLogged) FLog.Event(Event);
}

bool TStampedFile::EndRows() {
  if (!FRows) return true;
  FRows->End();
  return FRows->Completed();
}

void TStampedFile::CloseLog() {
  if (!FLogged) return;
  FLog.Close();
  FLogged = false;
}

bool RemoveRecordingFile(const std::string& Name, std::string& Error) {
  std::error_code Fault;
  std::filesystem::remove(PathFromText(Name), Fault);
  std::error_code Ignored;
  std::filesystem::remove(PathFromText(MetaPathFor(Name)), Ignored);
  std::filesystem::remove(PathFromText(EventLogPathFor(Name)), Ignored);
  if (!Fault) return true;
  Error = Fault.message();
  return false;
}
