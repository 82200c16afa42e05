#include "ClientLibrary.h"

#include <dlfcn.h>

namespace {

std::string& FileForTests() {
  static std::string File;
  return File;
}

std::string LoaderError() {
  const char* Text = ::dlerror();
  return Text != nullptr ? Text : "no reason given";
}

template <typename TFunction>
bool Find(void* Handle, const std::string& File, const char* Name, TFunction& Into,
          std::string& Error) {
  ::dlerror();
  void* Symbol = ::dlsym(Handle, Name);
  if (Symbol == nullptr) {
    Error = "the broker's client library " + File + " lacks " + Name + ": " + LoaderError();
    return false;
  }
  Into = reinterpret_cast<TFunction>(Symbol);
  return true;
}

struct TLoaded {
  TClientLibrary Table;
  std::string Error;
  bool Ok = false;
};

const TLoaded& Loaded() {
  // Once for the process, whichever client's thread gets here first.
  static const TLoaded Once = [] {
    TLoaded Result;
    const std::string File = FileForTests().empty() ? ClientLibraryFile : FileForTests();
    Result.Ok = OpenClientLibrary(File, Result.Table, Result.Error);
    if (Result.Ok) Result.Table.LibInit();
    return Result;
  }();
  return Once;
}

}  // namespace

bool OpenClientLibrary(const std::string& File, TClientLibrary& Table, std::string& Error) {
  // Every function resolved now: a library that lacks one is refused before any client is made.
  void* Handle = ::dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    Error = "the broker's client library " + File + " cannot be loaded: " + LoaderError();
    return false;
  }
  TClientLibrary Found;
#define QSCAN_CLIENT_LIBRARY_FIND(Field, Function) \
  &&Find(Handle, File, #Function, Found.Field, Error)
  const bool Ok = true QSCAN_CLIENT_LIBRARY_FUNCTIONS(QSCAN_CLIENT_LIBRARY_FIND);
#undef QSCAN_CLIENT_LIBRARY_FIND
  if (!Ok) {
    ::dlclose(Handle);
    return false;
  }
  // The handle stays open for the process: clients may be made until it ends.
  Table = Found;
  return true;
}

void SetClientLibraryFileForTests(std::string File) { FileForTests() = std::move(File); }

const TClientLibrary* LoadClientLibrary(std::string& Error) {
  const TLoaded& Library = Loaded();
  if (!Library.Ok) {
    Error = Library.Error;
    return nullptr;
  }
  return &Library.Table;
}

const TClientLibrary& ClientLibrary() { return Loaded().Table; }
