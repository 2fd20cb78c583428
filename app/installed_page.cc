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

void ReadInto(TIniFile& ini, const std::string& section, const char* key,
              QLabel* label) {
  SetLabelBytes(label, ini.ReadString(section, key, LabelBytes(label)));
}

}  // namespace

void TForm1::spSkinCheckListBox1ListBoxClick() {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  const std::string name = spSkinCheckListBox1->EntryName(row);
  // One parse of the catalogue for the write and the reads; the write is
  // made durable as every write of the catalogue is.
  TIniFile ini(dir_, std::string(kModList), TIniFile::Durability::kSyncRename);
  ini.WriteBool(name, "Enabled", spSkinCheckListBox1->IsMarked(row));
  ReadInto(ini, name, "ModAuthor", spSkinStdLabel14);
  ReadInto(ini, name, "ModVer", spSkinStdLabel15);
  ReadInto(ini, name, "GameVer", spSkinStdLabel16);
  ReadInto(ini, name, "ModType", spSkinStdLabel20);

  const std::string picture = std::string(kPicturesFolder) +
                              ini.ReadString(name, "ModFName", "") + ".gif";
  std::string shown;
  if (FileExists(dir_, picture)) {
    shown = NativePath(picture);
  } else if (!placeholder_fallback_.empty() && !FileExists(dir_, kNoImage)) {
    shown = placeholder_fallback_;
  } else {
    shown = NativePath(kNoImage);
  }
  RxGIFAnimator1->LoadFromFile(shown);

  const std::string stored = ini.ReadString(
      name, "Description", EscapeDescription(MemoBytes(spSkinMemo22)));
  SetMemoBytes(spSkinMemo22, UnescapeDescription(stored));
}

void TForm1::spSkinSpeedButton1Click() {
  std::optional<QString> file = dialogs_.OpenFile(this, spSkinOpenDialog1);
  if (!file) return;
  // The file name's bytes as the system spells them.
  const QByteArray native = QFile::encodeName(*file);
  InstallMod(
      std::string(native.constData(), static_cast<size_t>(native.size())));
}

void TForm1::spSkinSpeedButton2Click() {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  EraseMod(dir_, spSkinCheckListBox1->EntryName(row));
  RefreshModList();
}

void TForm1::spSkinSpeedButton3Click() {
  MarkAll(dir_, ShownEntries(spSkinCheckListBox1), true);
  RefreshModList();
}

void TForm1::spSkinSpeedButton4Click() {
  MarkAll(dir_, ShownEntries(spSkinCheckListBox1), false);
  RefreshModList();
}

void TForm1::spSkinSpeedButton5Click() {
  InvertMarks(dir_, ShownEntries(spSkinCheckListBox1));
  RefreshModList();
}

}  // namespace mirvald
