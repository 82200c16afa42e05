#include "TestProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace {

std::string ReadFile(const std::filesystem::path& File) {
  std::ifstream Stream(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

TRunResult RunProgram(const std::filesystem::path& Program,
                      const std::filesystem::path& WorkingFolder, const TEnvironment& Extra) {
  std::vector<std::string> Environment;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    const std::string Variable = *Entry;
    if (StartsWith(Variable, "ORVANE_SIM_") || StartsWith(Variable, "LD_LIBRARY_PATH=")) continue;
    Environment.push_back(Variable);
  }
  for (const auto& [Name, Value] : Extra) Environment.push_back(Name + "=" + Value);
  std::vector<char*> EnvironmentPointers;
  for (std::string& Variable : Environment) EnvironmentPointers.push_back(Variable.data());
  EnvironmentPointers.push_back(nullptr);

  const TTempFolder Capture;
  const std::string OutFile = (Capture.Path() / "out").string();
  const std::string ErrFile = (Capture.Path() / "err").string();
  const std::string Folder = WorkingFolder.string();
  std::string ProgramText = Program.string();
  char* Arguments[] = {ProgramText.data(), nullptr};

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t Child = 0;
  const int Error = posix_spawn(&Child, ProgramText.c_str(), &Actions, nullptr, Arguments,
                                EnvironmentPointers.data());
  posix_spawn_file_actions_destroy(&Actions);
  TRunResult Result;
  if (Error != 0) return Result;
  int Status = 0;
  waitpid(Child, &Status, 0);
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Out = ReadFile(OutFile);
  Result.Err = ReadFile(ErrFile);
  return Result;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}
