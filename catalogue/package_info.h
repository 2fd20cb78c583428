// A package's info.txt, read into named fields: what installation stores in
// the local catalogue, what an online catalogue offers, what the author's
// checks look at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

// info.txt's head lines; the description follows them.
inline constexpr size_t kInfoHeadLines = 6;

struct PackageInfo {
  // Each line as written: no blanks trimmed, no check of its content.
  std::string file_name;     // line 1: ModFName, the stored files' name
  std::string mod_name;      // line 2: the catalogue's section name
  std::string type;          // line 3: ModType
  std::string author;        // line 4: ModAuthor
  std::string version;       // line 5: ModVer
  std::string game_version;  // line 6: GameVer
  std::vector<std::string> description;  // lines 7 to last, maybe none

  // The description as installation stores it: every line followed by
  // CR LF; empty when there is none.
  std::string DescriptionText() const;
  // The description on one line, its lines joined by a blank (an online
  // catalogue's value).
  std::string DescriptionLine() const;
};

// The fields of info.txt's lines (as the line list splits the file);
// nullopt when there are fewer than kInfoHeadLines.
std::optional<PackageInfo> ReadPackageInfo(
    const std::vector<std::string>& lines);
// The same for info.txt's bytes.
std::optional<PackageInfo> ReadPackageInfo(std::string_view text);

// The head lines that install accepts, blanks around them dropped first: a
// file name (line 1) that names a file of its own in the catalogue's two
// folders (not empty, '.' or '..', no separator, no character that Windows file
// names cannot hold, no control character), and a mod name (line 2) that
// is not empty.
bool UsableFileName(std::string_view name);
bool UsableModName(std::string_view name);

}  // namespace mirvald
