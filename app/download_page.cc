// Handlers of the download page.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <string>
#include <string_view>
#include <vector>

#include "app/gif_view.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "online/download.h"
#include "online/online_catalogue.h"
#include "platform/ini_file.h"

namespace mirvald {
namespace {

// The caption by which the download page is recognised, byte for byte.
constexpr std::string_view kDownloadPageCaption = "Скачать мод";

// A missing key keeps what the label shows; a present one, empty or not,
// replaces it.
void ReadInto(TIniFile& ini, const std::string& section, const char* key,
              QLabel* label) {
  SetLabelBytes(label, ini.ReadString(section, key, LabelBytes(label)));
}

}  // namespace

void TForm1::spSkinPageControl1Change() {
  const int page = spSkinPageControl1->currentIndex();
  if (page < 0) return;
  const QByteArray caption = spSkinPageControl1->tabText(page).toUtf8();
  if (std::string_view(caption.constData(),
                       static_cast<size_t>(caption.size())) !=
      kDownloadPageCaption) {
    return;
  }

  if (!DownloadFile(dir_, catalogue_url_, kInetModList)) {
    ShowMessage(kCatalogueFailed);
    return;
  }
  TIniFile ini(dir_, std::string(kInetModList));
  const std::vector<std::string> sections = ini.ReadSections();
  spSkinListBox1->setUpdatesEnabled(false);
  spSkinListBox1->clear();
  for (const std::string& section : sections) spSkinListBox1->AddEntry(section);
  spSkinListBox1->setUpdatesEnabled(true);
}

void TForm1::spSkinListBox1ListBoxClick() {
  const int row = spSkinListBox1->SelectedRow();
  if (row < 0) return;
  const std::string section = spSkinListBox1->EntryName(row);

  TIniFile ini(dir_, std::string(kInetModList));
  ReadInto(ini, section, "ModAuthor", spSkinStdLabel3);
  ReadInto(ini, section, "ModVer", spSkinStdLabel6);
  ReadInto(ini, section, "GameVer", spSkinStdLabel7);
  ReadInto(ini, section, "ModType", spSkinStdLabel19);
  // The text box is set only when the text changes, so what the user typed
  // keeps its cursor and undo history when the key is missing.
  const std::string typed = MemoBytes(spSkinMemo21);
  const std::string description = ini.ReadString(section, "Description", typed);
  if (description != typed) SetMemoBytes(spSkinMemo21, description);

  const std::string picture_url = ini.ReadString(section, "ImgURL", "");
  if (DownloadFile(dir_, picture_url, kInetImage)) {
    RxGIFAnimator2->LoadFromFile(NativePath(kInetImage));
  }
}

void TForm1::spSkinButton1Click() {
  const int row = spSkinListBox1->SelectedRow();
  if (row < 0) {
    ShowMessage(kSelectModFirst);
    return;
  }
  std::string package_url;
  {
    TIniFile ini(dir_, std::string(kInetModList));
    package_url = ini.ReadString(spSkinListBox1->EntryName(row), "ModURL", "");
  }
  if (!DownloadFile(dir_, package_url, kInetPackage)) {
    ShowMessage(kModDownloadFailed);
    return;
  }
  InstallMod(kInetPackage);
}

}  // namespace mirvald
