// Handlers of the installed-mods page.
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <optional>
#include <string>
#include <vector>

#include "app/gif_view.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "formats/file_ops.h"
#include "formats/ini_file.h"

namespace mirvald {
namespace {

// The entries as the list shows them: names and marks.
std::vector<ModEntry> ShownEntries(const SkinListBox* list) {
  std::vector<ModEntry> entries;
  entries.reserve(static_cast<size_t>(list->count()));
  for (int row = 0; row < list->count(); ++row) {
    entries.push_back({list->EntryName(row), list->IsMarked(row)});
  }
  return entries;
}

}  // namespace

void TForm1::spSkinCheckListBox1ListBoxClick() {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  const std::string name = spSkinCheckListBox1->EntryName(row);
  // One parse of the catalogue for the write and the reads; the write is
  // made durable as every write of the catalogue is.
  TIniFile ini(dir_, std::string(kModList), TIniFile::Durability::kSyncRename);
  ini.WriteBool(name, kEnabledKey, spSkinCheckListBox1->IsMarked(row));
  ShowValues(installed_details_, ini, name);

  const std::string picture =
      ModPicturePath(ini.ReadString(name, kFileNameKey, ""));
  std::string shown;
  if (FileExists(dir_, picture)) {
    shown = NativePath(picture);
  } else if (!placeholder_fallback_.empty() && !FileExists(dir_, kNoImage)) {
    shown = placeholder_fallback_;
  } else {
    shown = NativePath(kNoImage);
  }
  RxGIFAnimator1->LoadFromFile(shown);
  ShowDescription(installed_details_, ini, name, StoredDescription::kEscaped);
  ShowChangeMarks();
}

void TForm1::spSkinSpeedButton1Click() {
  std::optional<QString> file = dialogs_.OpenFile(this, spSkinOpenDialog1);
  if (!file) return;
  // The file name's bytes as the system spells them.
  const QByteArray native = QFile::encodeName(*file);
  InstallAny(
      std::string(native.constData(), static_cast<size_t>(native.size())));
}

void TForm1::spSkinSpeedButton2Click() {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  EraseMod(dir_, spSkinCheckListBox1->EntryName(row));
  RefreshModList();
}

void TForm1::spSkinSpeedButton3Click() {
  // If this throws, the refresh is skipped and the list keeps its marks and selection.
  MarkAll(dir_, ShownEntries(spSkinCheckListBox1), true);
  RefreshModList();
}

void TForm1::spSkinSpeedButton4Click() {
  MarkAll(dir_, ShownEntries(spSkinCheckListBox1), false);
  RefreshModList();
}

void TForm1::spSkinSpeedButton5Click() {
  // Inverts what the list shows, including marks not stored yet.
  InvertMarks(dir_, ShownEntries(spSkinCheckListBox1));
  RefreshModList();
}

}  // namespace mirvald
