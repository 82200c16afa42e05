#pragma once
// The messages a publisher has not yet seen acknowledged, oldest first, within a bound of bytes.
// In a folder, each message is a file of its own ("<sequence>.msg": the topic's last level, an
// LF, the payload), written whole under a temporary name and renamed, so a station that stops
// with the broker away sends them on its next run; with no folder they are kept in memory.
// Used by the publisher's own thread alone.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

class TSpool {
 public:
  // Folder empty: in memory. False with Error when the folder cannot be made or read. The
  // messages a folder already holds count against the bound.
  bool Open(const std::string& Folder, uint64_t MaxBytes, std::string& Error);

  // False when the message would take the spool past its bound (or its file cannot be
  // written): the caller counts it dropped.
  bool Push(const std::string& Topic, const std::string& Payload);
  std::size_t Count() const { return FEntries.size(); }
  uint64_t Bytes() const { return FBytes; }
  // The message at Position from the oldest; false when its file has gone or is unreadable.
  bool Read(std::size_t Position, std::string& Topic, std::string& Payload) const;
  void PopFront();
  void PopBack();

 private:
  struct TEntry {
    uint64_t Sequence = 0;
    uint64_t Bytes = 0;
    std::string Topic, Payload;  // in memory only
  };
  std::filesystem::path PathOf(uint64_t Sequence) const;

  std::filesystem::path FFolder;
  uint64_t FMaxBytes = 0;
  uint64_t FBytes = 0;
  uint64_t FNext = 1;
  std::deque<TEntry> FEntries;
};
