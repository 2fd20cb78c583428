// Handlers of the profiles page: named mod lists made, copied, renamed,
// deleted and made active, and written to or read from modpack files.
#include <QFont>
#include <QListWidgetItem>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt_text.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/profiles.h"
#include "mirvald_version.h"
#include "online/catalogues.h"
#include "online/modpack.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// Connects the profiles page to the functions that manage profiles and modpacks in the game
// folder. The handlers for a chosen profile start with SelectedProfile, and where a question is
// asked, a cancelled dialog ends the handler before anything is changed. Operations on profiles
// answer with a ProfileRefusal, which RefusalText turns into a message, and then the page is
// rebuilt from disk whether they succeeded or not. Making a profile active and importing a modpack
// also refresh the installed-mods list, as both can change what it shows.
constexpr std::string_view kSelectProfileFirst = "Сначала выберите профиль!";
constexpr std::string_view kActiveSuffix = " (активный)";

QString Shown(std::string_view utf8) {
  return QString::fromStdString(DisplayUtf8(utf8));
}

// Trims the typed name, so " Копия " is stored as "Копия"; a name of blanks alone arrives as an
// empty string.
std::string Utf8(const QString& text) { return text.trimmed().toStdString(); }

// The report of a refusal; empty for kDone.
std::string RefusalText(ProfileRefusal refusal) {
  switch (refusal) {
    case ProfileRefusal::kDone:
      return "";
    case ProfileRefusal::kBadName:
      return "Недопустимое имя профиля!";
    case ProfileRefusal::kExists:
      return "Профиль с таким именем уже есть!";
    case ProfileRefusal::kMissing:
      return "Такого профиля нет!";
    case ProfileRefusal::kIsActive:
      return "Нельзя удалить активный профиль!";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler that
  // checks enum switches can point out a case left unhandled.
  return "";
}

const OpenDialogSettings kModpackDialog = {QString::fromUtf8("Сборка модов"),
                                           QString::fromUtf8("Сборки модов"),
                                           "*.mvpack"};

}  // namespace

void TForm1::RefreshProfiles() {
  // The name is copied before clear() drops the entries. Selection is restored by name, not by
  // row, because rows move when profiles are added or renamed; after a rename or deletion the old
  // name is not found and no row is selected again.
  const std::string selected =
      spSkinListBox2->SelectedRow() >= 0
          ? spSkinListBox2->EntryName(spSkinListBox2->SelectedRow())
          : std::string();
  spSkinListBox2->setUpdatesEnabled(false);
  spSkinListBox2->clear();
  for (const Profile& p : ListProfiles(dir_)) {
    spSkinListBox2->AddEntry(p.name);
    QListWidgetItem* item = spSkinListBox2->item(spSkinListBox2->count() - 1);
    if (p.active) {
      // Only the item's text gets the suffix; p.name stays bare for the comparison below.
      item->setText(
          Shown(p.name) +
          QString::fromUtf8(kActiveSuffix.data(),
                            static_cast<qsizetype>(kActiveSuffix.size())));
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
    if (p.name == selected) spSkinListBox2->setCurrentItem(item);
  }
  spSkinListBox2->setUpdatesEnabled(true);
}

// Returns an empty string when no row is selected, having already told the user, so callers just
// return without a message of their own.
std::string TForm1::SelectedProfile() {
  const int row = spSkinListBox2->SelectedRow();
  if (row < 0) {
    ShowMessage(kSelectProfileFirst);
    return {};
  }
  return spSkinListBox2->EntryName(row);
}

void TForm1::spSkinButton3Click() {
  std::optional<QString> name =
      dialogs_.AskText(this, QString::fromUtf8("Новый профиль"),
                       QString::fromUtf8("Имя профиля:"), QString());
  if (!name) return;
  const std::string report =
      RefusalText(CreateProfile(dir_, Utf8(*name), false));
  if (!report.empty()) ShowMessage(report);
  RefreshProfiles();
}

void TForm1::spSkinButton4Click() {
  const std::string from = SelectedProfile();
  if (from.empty()) return;
  // The suggested name is built from the bare profile name, so copying the active "Основной"
  // offers "Основной (копия)" without the active mark.
  std::optional<QString> name = dialogs_.AskText(
      this, QString::fromUtf8("Копия профиля"), QString::fromUtf8("Имя копии:"),
      Shown(from) + QString::fromUtf8(" (копия)"));
  if (!name) return;
  // Looked up after the dialog closes, so a profile gone by then is reported as kMissing. The
  // vector must outlive the use of source, which may point into it.
  const std::vector<Profile> profiles = ListProfiles(dir_);
  const Profile* source = FindProfile(profiles, from);
  const std::string report =
      RefusalText(source == nullptr
                      ? ProfileRefusal::kMissing
                      : CreateProfileWithList(dir_, Utf8(*name),
                                              ProfileListText(dir_, *source)));
  if (!report.empty()) ShowMessage(report);
  RefreshProfiles();
}

void TForm1::spSkinButton5Click() {
  const std::string from = SelectedProfile();
  if (from.empty()) return;
  std::optional<QString> name =
      dialogs_.AskText(this, QString::fromUtf8("Переименовать профиль"),
                       QString::fromUtf8("Новое имя:"), Shown(from));
  if (!name) return;
  // The old name goes in exactly as the list holds it; only the new one is trimmed.
  const std::string report =
      RefusalText(RenameProfile(dir_, from, Utf8(*name)));
  if (!report.empty()) ShowMessage(report);
  RefreshProfiles();
}

void TForm1::spSkinButton6Click() {
  const std::string name = SelectedProfile();
  if (name.empty()) return;
  if (!dialogs_.Confirm(this, Qs(kApplicationTitle),
                        QString::fromUtf8("Удалить профиль «") + Shown(name) +
                            QString::fromUtf8("»? Пакеты модов останутся."),
                        YesNo())) {
    return;
  }
  // The active profile is refused here, after the user has said yes, so that refusal arrives as a
  // message following the confirmation.
  const std::string report = RefusalText(DeleteProfile(dir_, name));
  if (!report.empty()) ShowMessage(report);
  RefreshProfiles();
}

void TForm1::spSkinButton7Click() {
  const std::string name = SelectedProfile();
  if (name.empty()) return;
  const std::string report = RefusalText(SwitchProfile(dir_, name));
  if (!report.empty()) ShowMessage(report);
  RefreshProfiles();
  // The installed-mods list shows the active profile's mods, so without this it would go on
  // showing the previous profile's.
  RefreshModList();
}

void TForm1::spSkinButton8Click() {
  const std::string name = SelectedProfile();
  if (name.empty()) return;
  std::optional<QString> file = dialogs_.SaveFile(this, kModpackDialog);
  if (!file) return;
  // A no here does not cancel the export; it only leaves the packages out of the file.
  const bool bundle = dialogs_.Confirm(
      this, Qs(kApplicationTitle),
      QString::fromUtf8("Положить в сборку и сами пакеты модов? Тогда её "
                        "можно установить без каталога."),
      YesNo());
  const std::vector<Profile> profiles = ListProfiles(dir_);
  const Profile* profile = FindProfile(profiles, name);
  if (profile == nullptr) {
    ShowMessage(RefusalText(ProfileRefusal::kMissing));
    return;
  }
  // The catalogues name each package's address where one offers it.
  std::vector<FetchedCatalogue> catalogues;
  std::vector<ConfiguredCatalogue> configured =
      ConfiguredCatalogues(dir_, catalogue_url_);
  for (size_t i = 0; i < configured.size(); ++i) {
    FetchedCatalogue f;
    // The entry is moved out of configured, so from here on its url and name must be read from
    // f.source.
    f.source = std::move(configured[i]);
    f.file = FetchedCatalogueFile(i);
    // A catalogue that could not be fetched is still added, with read false, so one failure does
    // not stop the export.
    f.read = static_cast<bool>(
        Fetch(f.source.url, f.file,
              QString::fromUtf8("Каталог модов ") + Shown(f.source.name)));
    catalogues.push_back(std::move(f));
  }
  std::vector<std::string> missing;
  const Modpack pack = MakeModpack(dir_, *profile, catalogues, &missing);
  // One missing package stops the whole export: the names are listed and WriteModpack is not
  // reached.
  if (!missing.empty()) {
    std::string text = "Нет пакетов этих модов в папке mods:";
    for (const std::string& m : missing) text += "\n" + m;
    ShowMessage(text + "\nСборка не записана.");
    return;
  }
  WriteModpack(dir_, pack, file->toStdString(), bundle);
  ShowMessage("Сборка записана: " + file->toStdString());
}

void TForm1::spSkinButton9Click() {
  std::optional<QString> file = dialogs_.OpenFile(this, kModpackDialog);
  if (!file) return;
  ModpackImportOptions options;
  options.catalogues = ConfiguredCatalogues(dir_, catalogue_url_);
  // Runs during both ImportModpack calls below; what Update returns is handed back to the
  // importer.
  options.progress = [this](uint64_t received, uint64_t total) {
    return progress_.Update(QString::fromUtf8("Пакеты сборки модов"), received,
                            total);
  };
  // Begin and Finish enclose both attempts, so an early return added between them would have to
  // call Finish as well.
  progress_.Begin();
  ModpackImport result = ImportModpack(dir_, file->toStdString(), options);
  // The first attempt runs without leave to replace. Only kExists followed by a yes leads to a
  // second one, with the same catalogues and progress but replace set; its result then takes the
  // place of the first.
  if (result.outcome == ModpackOutcome::kExists &&
      dialogs_.Confirm(this, Qs(kApplicationTitle),
                       QString::fromUtf8("Профиль «") + Shown(result.profile) +
                           QString::fromUtf8("» уже есть, с другими модами. "
                                             "Заменить его список?"),
                       YesNo())) {
    options.replace = true;
    result = ImportModpack(dir_, file->toStdString(), options);
  }
  progress_.Finish();
  std::string text;
  switch (result.outcome) {
    case ModpackOutcome::kImported:
      text = "Сборка установлена в профиль «" + result.profile + "».";
      break;
    case ModpackOutcome::kUnchanged:
      text = "Профиль «" + result.profile + "» уже содержит эту сборку.";
      break;
    case ModpackOutcome::kBadFile:
      text = "Это не сборка модов: " + result.report;
      break;
    // Normally reached when the user declined the replacement; text stays empty, so no message
    // follows.
    case ModpackOutcome::kExists:
      break;
    case ModpackOutcome::kMissing:
      text = "Не найдены пакеты модов:";
      for (const std::string& m : result.missing) text += "\n" + m;
      text += "\nНичего не установлено.";
      break;
    case ModpackOutcome::kFailed:
      text = result.report;
      break;
  }
  // Both lists are refreshed for every outcome, since the imported profile may be the active one,
  // and before the message, so the window behind it is already up to date.
  RefreshProfiles();
  RefreshModList();
  if (!text.empty()) ShowMessage(text);
}

}  // namespace mirvald
