/*
 * Finds the executable's folder, loads the device library from it by full path and looks up each
 * operation by its exported name. OwnFolder, OpenModule and FindEntry exist once for Windows and
 * once for systems with dlopen, and the code after them is shared. BindDeviceLibrary finds the
 * folder and hands it to BindDeviceLibraryFrom, which returns a library object only when all
 * operations were found. Every failure on that path yields null and a Reason, which the caller can
 * put into a longer sentence.
 */
#include "LibraryBinding.h"

#include "PathText.h"

#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Messages of the system end with a full stop or a line break; ours add their own ending.
std::string TrimMessage(std::string Message) {
  // The empty test comes first because back() needs at least one character. "Not found.\r\n"
  // becomes "Not found".
  while (!Message.empty() && (Message.back() == '.' || Message.back() == '\n' ||
                              Message.back() == '\r' || Message.back() == ' '))
    Message.pop_back();
  return Message;
}

#ifdef _WIN32

std::string LastErrorText() {
  // Read before anything else, since later system calls can overwrite the thread's last error.
  const DWORD Code = GetLastError();
  wchar_t* Buffer = nullptr;
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  // No message exists for some codes; the number is then the whole text.
  if (Length == 0 || Buffer == nullptr) return "system error " + std::to_string(Code);
  // The first conversion only measures. Length leaves out the terminating null, so Size does too
  // and the string gets no stray zero at its end.
  const int Size = WideCharToMultiByte(CP_UTF8, 0, Buffer, static_cast<int>(Length), nullptr, 0,
                                       nullptr, nullptr);
  std::string Text(static_cast<std::size_t>(Size > 0 ? Size : 0), '\0');
  if (Size > 0)
    WideCharToMultiByte(CP_UTF8, 0, Buffer, static_cast<int>(Length), Text.data(), Size, nullptr,
                        nullptr);
  // The system allocated this buffer for FormatMessageW, so it has to go back through LocalFree.
  LocalFree(Buffer);
  return TrimMessage(std::move(Text));
}

bool OwnFolder(std::filesystem::path& Folder, std::string& Reason) {
  std::wstring Name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = GetModuleFileNameW(nullptr, Name.data(), static_cast<DWORD>(Name.size()));
    if (Length == 0) {
      Reason = "the program's own folder could not be found (" + LastErrorText() + ")";
      return false;
    }
    // A truncated name returns the full buffer size, so only a smaller Length proves the name
    // complete. Otherwise the buffer doubles, from 260 to 520 to 1040 characters, and the call is
    // repeated.
    if (Length < Name.size()) {
      Name.resize(Length);
      break;
    }
    Name.resize(Name.size() * 2);
  }
  Folder = std::filesystem::path(Name).parent_path();
  return true;
}

void* OpenModule(const std::filesystem::path& File, std::string& Error) {
  // A full path, and dependencies only from the application folder and System32: neither
  // the current directory nor PATH takes part.
  HMODULE Module = LoadLibraryExW(
      File.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (Module == nullptr) Error = LastErrorText();
  return reinterpret_cast<void*>(Module);
}

// Entry's type alone gives the argument size for the decorated names; its value is not used. When
// no candidate matches, Entry is left null.
template <class TFunction>
bool FindEntry(void* Module, const char* Name, TFunction& Entry) {
  // Some 32-bit libraries export only the decorated names of their stdcall operations.
  for (const std::string& Candidate : ExportNameCandidates(Name, ArgumentBytes(Entry))) {
    // Through a plain function type first: a direct cast from FARPROC to the operation's own
    // type is a warning that the build treats as an error.
    Entry = reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(static_cast<HMODULE>(Module), Candidate.c_str())));
    if (Entry != nullptr) return true;
  }
  return false;
}

#else

bool OwnFolder(std::filesystem::path& Folder, std::string& Reason) {
  std::error_code Error;
  // canonical follows the link to the real executable, so a program started through a symbolic
  // link looks beside its real file.
  const std::filesystem::path Executable = std::filesystem::canonical("/proc/self/exe", Error);
  if (Error) {
    Reason = "the program's own folder could not be found (" + Error.message() + ")";
    return false;
  }
  Folder = Executable.parent_path();
  return true;
}

void* OpenModule(const std::filesystem::path& File, std::string& Error) {
  // The name contains a slash, so the loader opens exactly this file and searches nothing.
  void* Module = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Module == nullptr) {
    // dlerror hands out its message once and may return null, so it is called a single time and
    // the text copied.
    const char* Detail = dlerror();
    std::string Text = Detail != nullptr ? Detail : "unknown error";
    const std::string Prefix = File.string() + ": ";
    // The loader's message may start with the file name, which the caller's Reason already gives;
    // cutting it avoids naming the file twice.
    if (Text.compare(0, Prefix.size(), Prefix) == 0) Text.erase(0, Prefix.size());
    Error = TrimMessage(std::move(Text));
  }
  return Module;
}

template <class TFunction>
bool FindEntry(void* Module, const char* Name, TFunction& Entry) {
  Entry = reinterpret_cast<TFunction>(dlsym(Module, Name));
  return Entry != nullptr;
}

#endif

}  // namespace

// An operation with two four-byte arguments, such as ADC_GetFastITScanV in a 32-bit build, gets
// the suffix "@8".
std::vector<std::string> ExportNameCandidates(const char* Name, std::size_t ArgumentBytes) {
  const std::string Suffix = "@" + std::to_string(ArgumentBytes);
  return {Name, "_" + std::string(Name) + Suffix, std::string(Name) + Suffix};
}

void TBoundDeviceLibrary::TModuleCloser::operator()(void* Module) const noexcept {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(Module));
#else
  dlclose(Module);
#endif
}

// The entry points are valid only while the module stays loaded, so one object keeps both.
TBoundDeviceLibrary::TBoundDeviceLibrary(TModule Module, const TOrvaneEntryPoints& EntryPoints)
    : FModule(std::move(Module)), FEntryPoints(EntryPoints) {}

std::filesystem::path OwnDeviceLibraryPath() {
  std::filesystem::path Folder;
  std::string Reason;
  // The reason is dropped here; an empty path is the only sign of failure.
  if (!OwnFolder(Folder, Reason)) return {};
  return Folder / DeviceLibraryFileName();
}

const char* DeviceLibraryFileName() {
#ifdef _WIN32
  return "ORVANE.dll";
#else
  return "libORVANE.so";
#endif
}

std::unique_ptr<TDeviceLibrary> BindDeviceLibraryFrom(const std::filesystem::path& Folder,
                                                      std::string& Reason) {
  const std::filesystem::path File = Folder / DeviceLibraryFileName();
  // An empty folder fails here too. Without this test it would leave a bare file name, which
  // dlopen looks up in its search path.
  if (!Folder.is_absolute()) {
    Reason = PathText(File) + " is not an absolute path";
    return nullptr;
  }

  std::string Error;
  // The module has an owner from here on, so the return for a missing operation below also unloads
  // it.
  TBoundDeviceLibrary::TModule Module(OpenModule(File, Error));
  if (!Module) {
    Reason = PathText(File) + " could not be loaded (" + Error + ")";
    return nullptr;
  }

  TOrvaneEntryPoints Entries{};
  const char* Missing = nullptr;
  // Once a name is missing the remaining lookups are skipped, so Missing holds the first absent
  // operation in list order. The generic parameter keeps each entry's own function type.
  const auto Find = [&](const char* Name, auto& Entry) {
    if (Missing == nullptr && !FindEntry(Module.get(), Name, Entry)) Missing = Name;
  };
// Expands to one Find call per operation, with the same identifier as export name and as member of
// Entries.
#define ORVANE_FIND(Name, Parameters, Arguments) Find(#Name, Entries.Name);
  ORVANE_OPERATIONS(ORVANE_FIND)
#undef ORVANE_FIND
  if (Missing != nullptr) {
    Reason = PathText(File) + " does not export " + Missing;
    return nullptr;
  }
  return std::make_unique<TBoundDeviceLibrary>(std::move(Module), Entries);
}

std::unique_ptr<TDeviceLibrary> BindDeviceLibrary(std::string& Reason) {
  std::filesystem::path Folder;
  if (!OwnFolder(Folder, Reason)) return nullptr;
  return BindDeviceLibraryFrom(Folder, Reason);
}
