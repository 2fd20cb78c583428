#include "catalogue/package_info.h"

#include "formats/mod_relations.h"
#include "formats/string_list.h"

namespace mirvald {

std::string PackageInfo::DescriptionText() const {
  std::string text;
  for (const std::string& line : description) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string PackageInfo::DescriptionLine() const {
  std::string text;
  for (const std::string& line : description) {
    if (&line != &description.front()) text.push_back(' ');
    text += line;
  }
  return text;
}

std::optional<PackageInfo> ReadPackageInfo(
    const std::vector<std::string>& lines) {
  if (lines.size() < kInfoHeadLines) return std::nullopt;
  PackageInfo info{lines[0], lines[1], lines[2], lines[3],
                   lines[4], lines[5], {}};
  info.description.assign(lines.begin() + kInfoHeadLines, lines.end());
  return info;
}

std::optional<PackageInfo> ReadPackageInfo(std::string_view text) {
  return ReadPackageInfo(SplitLines(text));
}

// Names from info.txt become file names inside .\mods\ and .\modpict\ and a
// section of .\modlist.ini: they may not choose another folder, nor make a
// section that cannot be found again.
bool UsableFileName(std::string_view name) { return UsableModFileName(name); }

bool UsableModName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}

}  // namespace mirvald
