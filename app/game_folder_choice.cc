/*
 * Settles on a game folder by trying three sources in order: the current folder, the one kept in
 * the settings, then a folder dialog that repeats until its answer passes or is cancelled. The
 * same LooksLikeGameFolder test decides at each stage. Paths stay native UTF-8 strings inside and
 * become QString where they meet Qt. The settings are written only after a dialog answer has
 * passed.
 */
#include "app/game_folder_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include "app/dialogs.h"
#include "catalogue/catalogue.h"
#include "formats/file_ops.h"
#include "mirvald_version.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

constexpr char kSettingsKey[] = "GameFolder";

// Native paths are UTF-8 text.
QString Q(const std::string& native) { return QString::fromStdString(native); }

QString Display(const std::string& native) {
  return QDir::toNativeSeparators(Q(native));
}

std::string Native(const QString& path) { return path.toStdString(); }

// An empty string, which a missing settings key yields, counts as no folder.
bool IsFolder(const std::string& native) {
  return !native.empty() && QFileInfo(Q(native)).isDir();
}

}  // namespace

bool LooksLikeGameFolder(const std::string& native_folder) {
  // The inner call picks the GameFolder overload; && keeps one from being built on a path that is
  // no folder.
  return IsFolder(native_folder) &&
         LooksLikeGameFolder(GameFolder(native_folder));
}

std::optional<std::string> ChooseGameFolder(const std::string& current_folder,
                                            QSettings& settings,
                                            Dialogs& dialogs) {
  if (LooksLikeGameFolder(current_folder)) return current_folder;
  const std::string remembered =
      Native(settings.value(kSettingsKey).toString());
  if (LooksLikeGameFolder(remembered)) return remembered;

  const QString caption =
      QString::fromUtf8(kApplicationTitle.data(),
                        static_cast<qsizetype>(kApplicationTitle.size()));
  // A remembered folder that exists but fails the test still serves as the place to start looking.
  QString start = IsFolder(remembered) ? Display(remembered) : QDir::homePath();
  for (;;) {
    const std::optional<QString> chosen = dialogs.ChooseFolder(
        nullptr,
        QString::fromUtf8("Укажите папку игры: в ней лежат bin\\XR_3DA.exe "
                          "и gamedata (или modlist.ini и mods)"),
        start);
    if (!chosen) return std::nullopt;
    const std::string folder = Native(*chosen);
    if (LooksLikeGameFolder(folder)) {
      settings.setValue(kSettingsKey, Q(folder));
      // Writes the choice out now instead of leaving it to a later moment.
      settings.sync();
      return folder;
    }
    dialogs.ShowMessage(
        nullptr, caption,
        QString::fromUtf8(
            "В папке %1 нет ни bin\\XR_3DA.exe, ни modlist.ini, ни mods.\n"
            "Укажите папку, в которую установлена игра.")
            .arg(Display(folder)));
    start = *chosen;
  }
}

}  // namespace mirvald
