#pragma once
// Binding of the vendor's device library at run time, from the program's own folder only.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceLibrary.h"
#include "OrvaneApi.h"

// Addresses of the seven operations in a loaded library.
struct TOrvaneEntryPoints {
#define ORVANE_ENTRY_POINT(Name, Parameters, Arguments) decltype(&::Name) Name;
  ORVANE_OPERATIONS(ORVANE_ENTRY_POINT)
#undef ORVANE_ENTRY_POINT
};

// Forwards each operation to the loaded library and unloads it when destroyed.
class TBoundDeviceLibrary final : public TDeviceLibrary {
 public:
  struct TModuleCloser {
    void operator()(void* Module) const noexcept;
  };
  using TModule = std::unique_ptr<void, TModuleCloser>;

  TBoundDeviceLibrary(TModule Module, const TOrvaneEntryPoints& EntryPoints);

#define ORVANE_BOUND_OPERATION(Name, Parameters, Arguments) \
  uint32_t Name Parameters override { return FEntryPoints.Name Arguments; }
  ORVANE_OPERATIONS(ORVANE_BOUND_OPERATION)
#undef ORVANE_BOUND_OPERATION

 private:
  TModule FModule;
  TOrvaneEntryPoints FEntryPoints;
};

// Bytes a stdcall operation takes from the stack: each argument rounded up to four.
template <class TResult, class... TArgs>
constexpr std::size_t ArgumentBytes(TResult(ORVANE_CALL*)(TArgs...)) {
  return (0 + ... + ((sizeof(TArgs) + 3) / 4 * 4));
}

// The names an operation may be exported under, in the order they are tried: its plain name,
// then the two decorated forms of a 32-bit stdcall function ("_Name@8", "Name@8"). Only the
// Windows binding looks past the plain name.
std::vector<std::string> ExportNameCandidates(const char* Name, std::size_t ArgumentBytes);

// "libORVANE.so" (Windows: "ORVANE.dll").
const char* DeviceLibraryFileName();

// Where BindDeviceLibrary loads from: the running executable's folder, links resolved, and
// the file name above; empty when that folder cannot be found.
std::filesystem::path OwnDeviceLibraryPath();

// Loads the library from the folder of the running executable, links resolved, by its full
// path: never from the current directory, the loader's search path or a variable of the
// environment, so a library planted there is not picked up. On failure returns null and sets
// Reason to a short text naming the file and why it failed, or the operation it lacks.
std::unique_ptr<TDeviceLibrary> BindDeviceLibrary(std::string& Reason);

// The same from a given absolute folder.
std::unique_ptr<TDeviceLibrary> BindDeviceLibraryFrom(const std::filesystem::path& Folder,
                                                      std::string& Reason);
