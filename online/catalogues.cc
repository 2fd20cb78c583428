/*
 * Lists, changes and fetches the online catalogues kept in the game folder's settings. Listing and
 * adding put a URL through the same check, so a key edited by hand to an unusable address is
 * skipped, and the built-in catalogue stands in when nothing usable remains. Adding and removing
 * read the settings afresh on each call and write only after every reason to refuse has been ruled
 * out. Fetching gives each list position its own file and notes a failed download beside its
 * catalogue.
 */
#include "online/catalogues.h"

#include <algorithm>
#include <string>

#include "catalogue/game_settings.h"
#include "formats/ini_file.h"
#include "online/online_catalogue.h"
#include "platform/text.h"

namespace mirvald {
namespace {

bool HasControlOrBlank(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control
    // character, refusing non-ASCII text.
    const unsigned char c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

// The text after "scheme://", or npos-free empty view when there is none.
std::string_view AfterScheme(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() &&
        EqualsNoCase(url.substr(0, scheme.size()), scheme)) {
      return url.substr(scheme.size());
    }
  }
  return {};
}

}  // namespace

bool UsableCatalogueUrl(std::string_view url) {
  if (HasControlOrBlank(url)) return false;
  std::string_view rest = AfterScheme(url);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // user@host is no catalogue anyone types; a bare ":port" has no host.
  return !host.empty() && host.front() != ':' &&
         host.find('@') == std::string_view::npos;
}

bool UsableCatalogueName(std::string_view name) {
  if (name.empty() || TrimBlanks(name).size() != name.size()) return false;
  if (name.front() == ';' || name.front() == '[') return false;
  return name.find('=') == std::string_view::npos && !HasControlCharacter(name);
}

std::string CatalogueHost(std::string_view url) {
  std::string_view rest = AfterScheme(url);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::vector<ConfiguredCatalogue> ConfiguredCatalogues(const GameFolder& dir) {
  return ConfiguredCatalogues(dir, CatalogueUrl());
}

std::vector<ConfiguredCatalogue> ConfiguredCatalogues(
    const GameFolder& dir, const std::string& built_in) {
  std::vector<ConfiguredCatalogue> catalogues;
  for (auto& [name, url] : CatalogueSettings(dir)) {
    if (UsableCatalogueUrl(url)) catalogues.push_back({name, url});
  }
  if (catalogues.empty()) {
    catalogues.push_back({std::string(kDefaultCatalogueName), built_in});
  }
  return catalogues;
}

CatalogueRefusal AddCatalogue(const GameFolder& dir, std::string_view url,
                              std::string_view name) {
  if (!UsableCatalogueUrl(url)) return CatalogueRefusal::kBadUrl;
  const std::vector<ConfiguredCatalogue> present = ConfiguredCatalogues(dir);
  auto name_taken = [&](std::string_view n) {
    return std::any_of(present.begin(), present.end(), [&](const auto& c) {
      return FoldedName(c.name) == FoldedName(n);
    });
  };
  for (const ConfiguredCatalogue& c : present) {
    if (c.url == url) return CatalogueRefusal::kUrlTaken;
  }
  std::string chosen(name);
  if (chosen.empty()) {
    const std::string host = CatalogueHost(url);
    chosen = host;
    // With "a.org" and "a.org-2" taken, i runs to 3 and "a.org-3" is chosen.
    for (int i = 2; name_taken(chosen); ++i) {
      chosen = host + "-" + std::to_string(i);
    }
  }
  if (!UsableCatalogueName(chosen)) return CatalogueRefusal::kBadName;
  if (name_taken(chosen)) return CatalogueRefusal::kNameTaken;
  std::vector<TIniFile::KeyValue> keys;
  // With no key set, present holds just the built-in catalogue. It is written along with the new
  // key, because the fallback ends once a usable key exists.
  if (CatalogueSettings(dir).empty()) {
    keys.emplace_back(present.front().name, present.front().url);
  }
  keys.emplace_back(chosen, url);
  TIniFile(dir, std::string(kSettingsFile))
      .WriteStrings(kCataloguesSection, keys);
  return CatalogueRefusal::kDone;
}

CatalogueRefusal RemoveCatalogue(const GameFolder& dir,
                                 std::string_view name_or_url) {
  // The raw settings are searched, not ConfiguredCatalogues, so a key whose URL is unusable can
  // still be removed.
  const std::vector<std::pair<std::string, std::string>> keys =
      CatalogueSettings(dir);
  for (const auto& [name, url] : keys) {
    if (FoldedName(name) == FoldedName(TrimBlanks(name_or_url)) ||
        url == name_or_url) {
      RemoveCatalogueSetting(dir, name);
      return CatalogueRefusal::kDone;
    }
  }
  if (keys.empty()) {
    // front() is valid because ConfiguredCatalogues never returns an empty list.
    const ConfiguredCatalogue built_in = ConfiguredCatalogues(dir).front();
    if (FoldedName(built_in.name) == FoldedName(name_or_url) ||
        built_in.url == name_or_url) {
      return CatalogueRefusal::kBuiltIn;
    }
  }
  return CatalogueRefusal::kMissing;
}

std::string FetchedCatalogueFile(size_t index) {
  // The number in the name is the position counted from 1: index 1 gives modlist_inet_2.ini.
  if (index == 0) return std::string(kInetModList);
  return ".\\temp\\modlist_inet_" + std::to_string(index + 1) + ".ini";
}

std::vector<FetchedCatalogue> FetchCatalogues(
    const GameFolder& dir, const std::vector<ConfiguredCatalogue>& catalogues,
    const DownloadLimits& limits) {
  std::vector<FetchedCatalogue> fetched;
  for (size_t i = 0; i < catalogues.size(); ++i) {
    FetchedCatalogue f;
    f.source = catalogues[i];
    f.file = FetchedCatalogueFile(i);
    const DownloadOutcome outcome =
        DownloadFile(dir, f.source.url, f.file, limits);
    // When read is false, the file may still hold an earlier fetch, since a failed download leaves
    // its target alone.
    f.read = static_cast<bool>(outcome);
    f.reason = outcome.reason;
    fetched.push_back(std::move(f));
  }
  return fetched;
}

}  // namespace mirvald
