/*
 * Reads lists of needed and conflicting mods, from lines of text or from one "|"-joined value,
 * writes them back as such values, and ranks version strings. Both parsers take their lines from
 * EachLine, which filters and numbers them, and keep a name only if UsableModFileName accepts it.
 * RequiresFromValue turns a value back into lines and hands them to ParseRequires, so name and
 * version are told apart by one rule in both forms. CompareVersions works on the pieces that
 * VersionParts cuts.
 */
#include "formats/mod_relations.h"

#include <algorithm>

#include "formats/string_list.h"
#include "platform/text.h"

namespace mirvald {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool LooksLikeVersion(std::string_view word) {
  // The digit must follow the 'v' directly: "v3" passes, while "vest" and a lone "v" stay part of
  // a name.
  if (!word.empty() && (word[0] == 'v' || word[0] == 'V'))
    word.remove_prefix(1);
  return !word.empty() && IsDigit(word[0]);
}

// The lines that say something, with their numbers from 1.
template <typename Take>
void EachLine(std::string_view text, Take take) {
  // Owns the text that the views given to take point into, so take must copy what it keeps beyond
  // the call.
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Skipped lines count too, so the number is the one an editor shows.
    take(i + 1, line);
  }
}

// The parts of a version: runs of digits and runs of other characters,
// separators ('.', '-', '_', blanks) dropped.
std::vector<std::string> VersionParts(std::string_view v) {
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.remove_prefix(1);
  std::vector<std::string> parts;
  std::string part;
  for (char c : v) {
    const bool sep = c == '.' || c == '-' || c == '_' || c == ' ';
    // A part also ends where digits meet other characters: "2.0b" gives "2", "0", "b". Empty parts
    // are never stored, which lets CompareVersions read the first character of each unchecked.
    if (sep || (!part.empty() && IsDigit(part.back()) != IsDigit(c))) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    }
    if (!sep) part.push_back(c);
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::vector<std::string> SplitValue(std::string_view value) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the end so that the last entry, which no '|' follows, is stored as well.
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == '|') {
      std::string_view part = TrimBlanks(value.substr(start, i - start));
      if (!part.empty()) out.emplace_back(part);
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

bool UsableModFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    auto u = static_cast<unsigned char>(c);
    // Separators, the drive colon, the characters that Windows file names
    // cannot hold, and control characters.
    if (u < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::vector<Requirement> ParseRequires(std::string_view text,
                                       std::vector<std::string>* problems) {
  std::vector<Requirement> out;
  EachLine(text, [&](size_t number, std::string_view line) {
    Requirement r{std::string(line), ""};
    // A line without a blank inside is all name, even "2.1". With one, the last word is tested:
    // "Big Guns 2" gives "Big Guns" and "2".
    const size_t blank = line.find_last_of(" \t");
    if (blank != std::string_view::npos &&
        LooksLikeVersion(line.substr(blank + 1))) {
      r.file_name = std::string(TrimBlanks(line.substr(0, blank)));
      r.version = std::string(line.substr(blank + 1));
    }
    if (!UsableModFileName(r.file_name)) {
      if (problems != nullptr) {
        problems->push_back(std::string(kRequiresFile) + " line " +
                            std::to_string(number) + ": '" +
                            DisplayUtf8(r.file_name) +
                            "' is no mod's file name (info.txt's first line)");
      }
      // Leaves only the callback: a bad line is dropped and the lines after it are still read.
      return;
    }
    out.push_back(std::move(r));
  });
  return out;
}

std::vector<std::string> ParseConflicts(std::string_view text,
                                        std::vector<std::string>* problems) {
  std::vector<std::string> out;
  EachLine(text, [&](size_t number, std::string_view line) {
    if (!UsableModFileName(line)) {
      if (problems != nullptr) {
        problems->push_back(std::string(kConflictsFile) + " line " +
                            std::to_string(number) + ": '" + DisplayUtf8(line) +
                            "' is no mod's file name (info.txt's first line)");
      }
      return;
    }
    out.emplace_back(line);
  });
  return out;
}

std::string RequiresValue(const std::vector<Requirement>& needs) {
  std::string out;
  for (const Requirement& r : needs) {
    if (!out.empty()) out += "|";
    out += r.file_name + (r.version.empty() ? "" : " " + r.version);
  }
  return out;
}

std::string ConflictsValue(const std::vector<std::string>& conflicts) {
  std::string out;
  for (const std::string& c : conflicts) {
    if (!out.empty()) out += "|";
    out += c;
  }
  return out;
}

std::vector<Requirement> RequiresFromValue(std::string_view value) {
  std::string lines;
  for (const std::string& part : SplitValue(value)) lines += part + "\n";
  // With no problems list, entries with an unusable name are dropped silently.
  return ParseRequires(lines, nullptr);
}

std::vector<std::string> ConflictsFromValue(std::string_view value) {
  return SplitValue(value);
}

int CompareVersions(std::string_view a, std::string_view b) {
  const std::vector<std::string> pa = VersionParts(a), pb = VersionParts(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // When all shared parts are equal, the version that runs out first is older: "2.0" < "2.0.1".
    // A version without parts, such as "-", ranks below any that has one.
    if (i >= pa.size()) return -1;
    if (i >= pb.size()) return 1;
    const std::string& x = pa[i];
    const std::string& y = pb[i];
    if (IsDigit(x[0]) && IsDigit(y[0])) {
      // Drops leading zeros but keeps the last digit, so "01" becomes "1" and "00" becomes "0"
      // rather than nothing.
      const std::string_view tx = std::string_view(x).substr(
          std::min(x.find_first_not_of('0'), x.size() - 1));
      const std::string_view ty = std::string_view(y).substr(
          std::min(y.find_first_not_of('0'), y.size() - 1));
      // Without leading zeros the longer run of digits is the larger number, and equal lengths
      // compare as text. Nothing is converted, so long numbers cannot overflow.
      if (tx.size() != ty.size()) return tx.size() < ty.size() ? -1 : 1;
      if (tx != ty) return tx < ty ? -1 : 1;
    } else if (IsDigit(x[0]) != IsDigit(y[0])) {
      // "2.0" < "2.0b"; a number ranks after letters ("2.a" < "2.1").
      return IsDigit(x[0]) ? 1 : -1;
    } else {
      const std::string fx = FoldedName(x), fy = FoldedName(y);
      if (fx != fy) return fx < fy ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace mirvald
