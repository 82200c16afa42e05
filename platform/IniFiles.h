// Settings kept between runs in an ini-style file, section by section. A damaged or unreadable
// file reads as empty (each value its default) after one note on standard error, and the next
// UpdateFile replaces it; a file that cannot be written is noted the same way. Neither stops
// the program.
#pragma once

#include <map>
#include <memory>
#include <string>

class QSettings;

class TIniFile {
 public:
  explicit TIniFile(const std::string& FileName);
  // The user's own settings file of the application: <config folder>/<Application>.ini, the
  // folder following the desktop's rules (XDG_CONFIG_HOME, else ~/.config).
  static std::string UserFileName(const std::string& Application);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  // Default also for a value that is not a whole number in range, which notes the file as
  // damaged.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  // Writes the file now; false (after the note) when it cannot be written.
  bool UpdateFile();

 private:
  void Note(const std::string& What) const;

  std::string FFileName;
  std::unique_ptr<QSettings> FSettings;
  std::map<std::string, std::string> FWrites;  // "Section/Ident" to value, since opening
  bool FDamaged = false;                       // read as empty
  mutable bool FNoted = false;
};
