// A list of text lines with 0-based indexes (byte strings, never converted).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class GameFolder;

class TStringList {
 public:
  // Reads the whole file and splits it at CR LF, LF or CR; a break at the
  // very end adds no empty line. NUL bytes are kept as data. A file that
  // cannot be opened raises "Cannot open file "%s". %s" (full path, reason).
  void LoadFromFile(const GameFolder& dir, std::string_view name);

  // Writes every line followed by CR LF, into a new file beside the target
  // that is then renamed over it (keeping the target's permission bits).
  // Raises "Cannot create file "%s". %s" (full path, reason).
  void SaveToFile(const GameFolder& dir, std::string_view name) const;

  // The lines joined, each followed by CR LF.
  std::string Text() const;
  // Replaces the lines by splitting text as on load.
  void SetText(std::string_view text);

  // Index errors raise "List index out of bounds (%d)" with the index.
  const std::string& Get(int index) const;
  void Delete(int index);
  void Insert(int index, std::string line);  // 0 <= index <= Count()
  void Exchange(int index1, int index2);     // index1 is tested first
  void Add(std::string line);
  void Clear();
  int Count() const;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Splits text at CR LF, LF or CR; a break at the very end adds no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace mirvald
