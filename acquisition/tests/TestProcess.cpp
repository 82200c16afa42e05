#include "TestProcess.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string ReadFile(const std::filesystem::path& File) {
  std::ifstream Stream(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// The name part of "NAME=value", upper-cased where the system ignores case.
std::string VariableName(const std::string& Variable) {
  std::string Name = Variable.substr(0, Variable.find('=', 1));
#ifdef _WIN32
  std::transform(Name.begin(), Name.end(), Name.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
#endif
  return Name;
}

// This process's environment less the simulated board's knobs and the loader's search path,
// with Extra replacing variables of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& Own,
                                          const TEnvironment& Extra) {
  std::vector<std::string> Names;
  for (const auto& [Name, Value] : Extra) Names.push_back(VariableName(Name + "="));
  std::vector<std::string> Environment;
  for (const std::string& Variable : Own) {
    if (StartsWith(Variable, "ORVANE_SIM_") || StartsWith(Variable, "LD_LIBRARY_PATH=")) continue;
    if (std::find(Names.begin(), Names.end(), VariableName(Variable)) != Names.end()) continue;
    Environment.push_back(Variable);
  }
  for (const auto& [Name, Value] : Extra) Environment.push_back(Name + "=" + Value);
  return Environment;
}

}  // namespace

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& Text) {
  const int Size =
      MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size);
  return Result;
}

std::string Narrow(const std::wstring& Text) {
  const int Size = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<std::size_t>(Size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size,
                      nullptr, nullptr);
  return Result;
}

HANDLE InheritableFile(const std::filesystem::path& File) {
  SECURITY_ATTRIBUTES Attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(File.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TRunResult RunProgram(const std::filesystem::path& Program,
                      const std::filesystem::path& WorkingFolder, const TEnvironment& Extra) {
  std::vector<std::string> Own;
  if (wchar_t* Block = GetEnvironmentStringsW()) {
    for (const wchar_t* Entry = Block; *Entry != L'\0'; Entry += wcslen(Entry) + 1)
      Own.push_back(Narrow(Entry));
    FreeEnvironmentStringsW(Block);
  }
  std::wstring Block;
  for (const std::string& Variable : ChildEnvironment(Own, Extra)) Block += Wide(Variable) + L'\0';
  Block += L'\0';

  const TTempFolder Capture;
  HANDLE Out = InheritableFile(Capture.Path() / "out");
  HANDLE Err = InheritableFile(Capture.Path() / "err");
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  Startup.hStdOutput = Out;
  Startup.hStdError = Err;
  std::wstring CommandLine = L"\"" + Program.wstring() + L"\"";
  PROCESS_INFORMATION Process{};
  const BOOL Started = CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, Block.data(),
                                      WorkingFolder.c_str(), &Startup, &Process);
  CloseHandle(Out);
  CloseHandle(Err);
  TRunResult Result;
  if (!Started) return Result;
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Code = 0;
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  Result.ExitCode = static_cast<int>(Code);
  Result.Out = ReadFile(Capture.Path() / "out");
  Result.Err = ReadFile(Capture.Path() / "err");
  return Result;
}

#else

TRunResult RunProgram(const std::filesystem::path& Program,
                      const std::filesystem::path& WorkingFolder, const TEnvironment& Extra) {
  std::vector<std::string> Own;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) Own.push_back(*Entry);
  std::vector<std::string> Environment = ChildEnvironment(Own, Extra);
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

#endif

std::filesystem::path BuildPath(const char* Path) {
  return std::filesystem::absolute(Path).make_preferred();
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();  // text mode on Windows
    Result.push_back(Line);
  }
  return Result;
}
