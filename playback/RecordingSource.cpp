#include "RecordingSource.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "PathText.h"
#include "RecordingMeta.h"

namespace {

// A sidecar is a few kilobytes; one far larger is not one.
constexpr std::uintmax_t LargestSidecar = 16u << 20;

std::string ErrnoText(int Code) {
  return Code != 0 ? std::generic_category().message(Code) : "failed";
}

class TMemorySource final : public TRecordingSource {
 public:
  explicit TMemorySource(std::string_view Bytes) : FBytes(Bytes) {}
  uint64_t Size() const override { return FBytes.size(); }
  bool Rewind(std::string&) override {
    FPos = 0;
    return true;
  }
  bool Next(std::string_view& Chunk, std::string&) override {
    Chunk = FBytes.substr(FPos, ChunkBytes);
    FPos += Chunk.size();
    return true;
  }

 private:
  std::string_view FBytes;
  std::size_t FPos = 0;
};

class TFileSource final : public TRecordingSource {
 public:
  bool Open(const std::string& Path, std::string& Error) {
    FPath = Path;
    const std::filesystem::path File = PathFromText(Path);
    std::error_code Code;
    const std::filesystem::file_status Status = std::filesystem::status(File, Code);
    if (!std::filesystem::exists(Status)) {
      Error = Path + ": no such file";
      return false;
    }
    if (std::filesystem::is_directory(Status)) {
      Error = Path + ": a folder, not a recording";
      return false;
    }
    errno = 0;
    FStream.open(File, std::ios::binary);
    if (!FStream) {
      Error = Path + ": cannot be opened: " + ErrnoText(errno);
      return false;
    }
    // A pipe or a device has no size: it is read to its end.
    const std::uintmax_t Bytes = std::filesystem::file_size(File, Code);
    FSize = Code ? UINT64_MAX : static_cast<uint64_t>(Bytes);
    return true;
  }

  uint64_t Size() const override { return FSize; }

  bool Rewind(std::string& Error) override {
    FStream.clear();
    FStream.seekg(0);
    FDone = 0;
    if (!FStream) {
      Error = FPath + ": cannot be read again from its start";
      return false;
    }
    return true;
  }

  bool Next(std::string_view& Chunk, std::string& Error) override {
    const std::size_t Want =
        static_cast<std::size_t>(std::min<uint64_t>(ChunkBytes, FSize - FDone));
    std::size_t Got = 0;
    if (Want > 0) {
      errno = 0;
      FStream.read(FBuffer.data(), static_cast<std::streamsize>(Want));
      if (FStream.bad()) {
        Error = FPath + ": cannot be read: " + ErrnoText(errno);
        return false;
      }
      Got = static_cast<std::size_t>(FStream.gcount());
    }
    FDone += Got;
    Chunk = std::string_view(FBuffer.data(), Got);
    return true;
  }

 private:
  std::string FPath;
  std::ifstream FStream;
  uint64_t FSize = 0;
  uint64_t FDone = 0;
  std::vector<char> FBuffer = std::vector<char>(ChunkBytes);
};

bool DetectFrom(TOpenedRecording& Opened, std::string& Error) {
  std::string_view Start;
  if (!Opened.Source->Rewind(Error) || !Opened.Source->Next(Start, Error)) return false;
  if (Start.empty()) {
    Error = Opened.Name + ":1: the file is empty";
    return false;
  }
  Opened.Format = DetectFormat(Start, Opened.Name);
  return Opened.Source->Rewind(Error);
}

}  // namespace

TRowFormat DetectFormat(std::string_view Start, const std::string& Name) {
  if (Start.starts_with("\xEF\xBB\xBF")) Start.remove_prefix(3);
  const std::size_t First = Start.find_first_not_of(" \t\r\n");
  if (First != std::string_view::npos) return Start[First] == '{' ? rfJsonLines : rfCsv;
  std::string Extension = PathText(PathFromText(Name).extension());
  for (char& C : Extension)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Extension == ".jsonl" || Extension == ".json" ? rfJsonLines : rfCsv;
}

bool OpenRecordingFile(const std::string& Path, TOpenedRecording& Opened, std::string& Error) {
  Opened = TOpenedRecording();
  Opened.Name = Path;
  auto File = std::make_unique<TFileSource>();
  if (!File->Open(Path, Error)) return false;
  Opened.Source = std::move(File);
  if (!DetectFrom(Opened, Error)) return false;

  Opened.SidecarName = MetaPathFor(Path);
  const std::filesystem::path Sidecar = PathFromText(Opened.SidecarName);
  std::error_code Code;
  if (!std::filesystem::exists(Sidecar, Code)) return true;  // made before sidecars
  const std::uintmax_t Size = std::filesystem::file_size(Sidecar, Code);
  std::ifstream Stream(Sidecar, std::ios::binary);
  std::string Text;
  if (!Code && Size <= LargestSidecar && Stream) {
    Text.resize(static_cast<std::size_t>(Size));
    Stream.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    Text.resize(static_cast<std::size_t>(Stream.gcount()));
  }
  if (Code || Size > LargestSidecar || !Stream) {
    Opened.Note = Opened.SidecarName + ": cannot be read; the recording is read without it";
    return true;
  }
  Opened.Sidecar = std::move(Text);
  return true;
}

bool OpenRecordingBytes(std::string_view Bytes, const std::string& Name,
                        const std::optional<std::string>& Sidecar, TOpenedRecording& Opened,
                        std::string& Error) {
  Opened = TOpenedRecording();
  Opened.Name = Name;
  Opened.Source = std::make_unique<TMemorySource>(Bytes);
  Opened.Sidecar = Sidecar;
  Opened.SidecarName = MetaPathFor(Name);
  return DetectFrom(Opened, Error);
}
