/*
 * Keeps a queue of messages as a list of entries in memory, with the contents either in the
 * entries or in one file each. Open must come first: until it sets the bound, which starts at 0,
 * Push refuses everything. With a folder it rebuilds the list from file names and sizes without
 * reading the contents, which Read fetches when asked. FBytes is the sum of the entries' sizes and
 * changes together with FEntries; FNext is the number of the next message, above those of the
 * entries held.
 */
#include "Spool.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

bool TSpool::Open(const std::string& Folder, uint64_t MaxBytes, std::string& Error) {
  FMaxBytes = MaxBytes;
  FEntries.clear();
  FBytes = 0;
  FNext = 1;
  FFolder = Folder;
  if (Folder.empty()) return true;
  std::error_code Ec;
  fs::create_directories(FFolder, Ec);
  if (Ec || !fs::is_directory(FFolder)) {
    Error = Folder + ": cannot make the spool folder: " + Ec.message();
    return false;
  }
  std::vector<TEntry> Found;
  for (const fs::directory_entry& Each : fs::directory_iterator(FFolder, Ec)) {
    const std::string Name = Each.path().filename().string();
    // Needs at least one character before ".msg". A ".msg.tmp" file left by a Push that was cut
    // short fails the test too, so half a message is neither counted nor sent.
    if (Name.size() < 5 || Name.compare(Name.size() - 4, 4, ".msg") != 0) continue;
    uint64_t Sequence = 0;
    const char* End = Name.data() + Name.size() - 4;
    const auto [At, Err] = std::from_chars(Name.data(), End, Sequence);
    // The whole stem must be a number above 0: "00000000000000000012.msg" gives 12, while
    // "12a.msg" stops at the "a" and is passed over.
    if (Err != std::errc() || At != End || Sequence == 0) continue;
    // The file's size is topic, LF and payload, the same sum Push counts.
    const uint64_t Size = fs::file_size(Each.path(), Ec);
    if (Ec) continue;
    Found.push_back(TEntry{Sequence, Size, {}, {}});
  }
  if (Ec) {
    Error = Folder + ": cannot read the spool folder: " + Ec.message();
    return false;
  }
  // A folder is listed in no promised order. Files 7, 3, 5 become 3, 5, 7 here, and the loop below
  // leaves FNext at 8, so a new message takes no name in use.
  std::sort(Found.begin(), Found.end(),
            [](const TEntry& A, const TEntry& B) { return A.Sequence < B.Sequence; });
  for (TEntry& Each : Found) {
    FBytes += Each.Bytes;
    FNext = Each.Sequence + 1;
    FEntries.push_back(std::move(Each));
  }
  return true;
}

fs::path TSpool::PathOf(uint64_t Sequence) const {
  // Zero-padded, so a listing sorts as the messages were sent.
  std::string Name = std::to_string(Sequence);
  // The largest 64-bit number has 20 digits; 7 gets 19 zeros in front of it.
  Name.insert(0, 20 - std::min<std::size_t>(20, Name.size()), '0');
  return FFolder / (Name + ".msg");
}

bool TSpool::Push(const std::string& Topic, const std::string& Payload) {
  const uint64_t Size = Topic.size() + 1 + Payload.size();
  // With 90 of 100 bytes used, a message of 10 is taken and one of 11 is not.
  if (FBytes + Size > FMaxBytes) return false;
  TEntry Entry{FNext, Size, {}, {}};
  if (FFolder.empty()) {
    Entry.Topic = Topic;
    Entry.Payload = Payload;
  } else {
    const fs::path Final = PathOf(FNext);
    fs::path Temporary = Final;
    Temporary += ".tmp";
    {
      // The block closes the stream before the rename, which some systems refuse on an open file.
      // The flush brings a write error out while it can still be tested.
      std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
      Out << Topic << '\n' << Payload;
      Out.flush();
      if (!Out) {
        std::error_code Ec;
        fs::remove(Temporary, Ec);
        return false;
      }
    }
    std::error_code Ec;
    fs::rename(Temporary, Final, Ec);
    if (Ec) {
      fs::remove(Temporary, Ec);
      return false;
    }
  }
  // Counted only once the message is in place: a failed Push leaves the list as it was, and its
  // number is used by the next one.
  ++FNext;
  FBytes += Size;
  FEntries.push_back(std::move(Entry));
  return true;
}

bool TSpool::Read(std::size_t Position, std::string& Topic, std::string& Payload) const {
  if (Position >= FEntries.size()) return false;
  const TEntry& Entry = FEntries[Position];
  if (FFolder.empty()) {
    Topic = Entry.Topic;
    Payload = Entry.Payload;
    return true;
  }
  std::ifstream In(PathOf(Entry.Sequence), std::ios::binary);
  if (!In) return false;
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The first LF ends the topic, so the payload may hold more of them but the topic may not.
  const std::size_t Lf = Bytes.find('\n');
  if (Lf == std::string::npos) return false;
  Topic = Bytes.substr(0, Lf);
  Payload = Bytes.substr(Lf + 1);
  return true;
}

void TSpool::PopFront() {
  if (FEntries.empty()) return;
  if (!FFolder.empty()) {
    std::error_code Ec;
    // The entry goes even if its file cannot be removed; a file left behind is found again by the
    // next Open.
    fs::remove(PathOf(FEntries.front().Sequence), Ec);
  }
  FBytes -= FEntries.front().Bytes;
  FEntries.pop_front();
}

void TSpool::PopBack() {
  if (FEntries.empty()) return;
  if (!FFolder.empty()) {
    std::error_code Ec;
    fs::remove(PathOf(FEntries.back().Sequence), Ec);
  }
  FBytes -= FEntries.back().Bytes;
  // FNext is not wound back, so the number of a message taken off this end is not used again
  // before the next Open.
  FEntries.pop_back();
}
