// The key names of a mod's section, in the local catalogue .\modlist.ini
// and in the online catalogue.
#pragma once

#include <string_view>

namespace mirvald {

// Keys of both catalogues. The local one holds kEnabledKey to
// kDescriptionKey, in the order InstallMod writes them; the online one all
// but kEnabledKey (kFileNameKey, so that a requirement finds its mod).
inline constexpr std::string_view kEnabledKey = "Enabled";
inline constexpr std::string_view kFileNameKey = "ModFName";
inline constexpr std::string_view kTypeKey = "ModType";
inline constexpr std::string_view kAuthorKey = "ModAuthor";
inline constexpr std::string_view kVersionKey = "ModVer";
inline constexpr std::string_view kGameVersionKey = "GameVer";
inline constexpr std::string_view kDescriptionKey = "Description";

// Keys of the online catalogue only: the picture's and the package's URL,
// and the package's size and SHA-256 (both or neither).
inline constexpr std::string_view kPictureUrlKey = "ImgURL";
inline constexpr std::string_view kPackageUrlKey = "ModURL";
inline constexpr std::string_view kPackageSizeKey = "ModSize";
inline constexpr std::string_view kPackageSha256Key = "ModSHA256";
// What the package's requires.txt and conflicts.txt say
// (formats/mod_relations.h), where it has them.
inline constexpr std::string_view kRequiresKey = "Requires";
inline constexpr std::string_view kConflictsKey = "Conflicts";

}  // namespace mirvald
