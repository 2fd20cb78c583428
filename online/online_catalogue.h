// The online catalogue: its address, and the catalogue built from a folder of
// packages (for mirvald-tool serve and make-catalogue).
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

inline constexpr std::string_view kCataloguePath = "/mirvald/modlist.php";
inline constexpr std::string_view kInetModList = ".\\temp\\modlist_inet.ini";
inline constexpr std::string_view kInetImage = ".\\temp\\tempimg.gif";
inline constexpr std::string_view kInetPackage = ".\\temp\\tempmod.mvmd";

inline constexpr std::string_view kCatalogueFailed =
    "Немогу скачать БД с модами!";
inline constexpr std::string_view kSelectModFirst =
    "Сначала выбирите модификацию!";
inline constexpr std::string_view kModDownloadFailed =
    "Немогу скачать выбранный мод!";

// "http://" + the build's catalogue host + kCataloguePath.
std::string CatalogueUrl();

// The catalogue text for the .mvmd packages of a native folder: one section
// per package named by its mod name, with ModAuthor, ModVer, GameVer,
// ModType, a one-line Description, ImgURL and ModURL under base_url.
std::string BuildCatalogue(const std::string& folder_native,
                           std::string_view base_url);

}  // namespace mirvald
