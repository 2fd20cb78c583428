// Handlers of the download page.
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/gif_view.h"
#include "app/qt_text.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/catalogue_keys.h"
#include "formats/ini_file.h"
#include "mirvald_version.h"
#include "online/catalogues.h"
#include "online/download.h"
#include "online/offered_requirements.h"
#include "online/online_catalogue.h"
#include "online/updates.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// The caption by which the download page is recognised, byte for byte.
constexpr std::string_view kDownloadPageCaption = "Скачать мод";
// Compared byte for byte with the tab's caption as well, so a renamed tab must be changed here too
// or its profiles are no longer refreshed.
constexpr std::string_view kProfilesPageCaption = "Профили";

// "12,3 МБ": a byte count as the progress window shows it.
QString Bytes(uint64_t n) {
  if (n < 1024) return QString::fromUtf8("%1 Б").arg(n);
  const char* units[] = {"КБ", "МБ", "ГБ"};
  // The first division already yields units[0]. 1536 bytes become 1.5 and "1,5 КБ"; 12900000
  // become 12597.7, then 12.3 and "12,3 МБ". The bound on unit stops at the last name, so larger
  // counts simply grow in ГБ.
  double value = static_cast<double>(n) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  return QString::fromUtf8("%1 %2")
      .arg(QString::number(value, 'f', 1).replace('.', ','))
      .arg(QString::fromUtf8(units[unit]));
}

// What is fetched, from where, how much of how much, how fast.
QString FetchText(const QString& what, const QString& address,
                  uint64_t received, uint64_t total, qint64 elapsed_ms) {
  QString amount = Bytes(received);
  // A total of 0 means the size is not known, and only the received amount is shown.
  if (total > 0) amount += QString::fromUtf8(" из ") + Bytes(total);
  // Avoids a division by zero on the first calls. The rate is the average since the start: 3145728
  // bytes in 2000 ms are 1572864 a second, shown as "1,5 МБ/с".
  if (elapsed_ms > 0) {
    const auto rate =
        static_cast<uint64_t>(static_cast<double>(received) * 1000.0 /
                              static_cast<double>(elapsed_ms));
    amount += QString::fromUtf8(", ") + Bytes(rate) + QString::fromUtf8("/с");
  }
  return what + "\n" + address + "\n" + amount;
}

// «NAME»: a mod's name for the progress window's text.
QString DisplayName(std::string_view name) {
  return QString::fromUtf8("«") + QString::fromStdString(DisplayUtf8(name)) +
         QString::fromUtf8("»");
}

// The progress window's callback for a download from url: what is
// fetched, from where, how much, how fast; false when cancelled.
DownloadProgress ProgressOf(ProgressWindow& window, const QString& what,
                            std::string_view url) {
  const QString address = QString::fromStdString(DisplayUtf8(url));
  QElapsedTimer clock;
  clock.start();
  // The window is held by reference and must outlive the callback; the texts and the clock are
  // copied. The copied clock keeps its start time, so elapsed() counts from the call of
  // ProgressOf.
  return [&window, what, address, clock](uint64_t received, uint64_t total) {
    return window.Update(
        FetchText(what, address, received, total, clock.elapsed()), received,
        total);
  };
}

}  // namespace

// Begin and Finish enclose the download, so the progress window is ended for every outcome,
// including a cancelled one. It reports nothing itself: callers decide whether a failure is worth
// a message.
DownloadOutcome TForm1::Fetch(std::string_view url, std::string_view target,
                              const QString& what, const DownloadCheck& check) {
  progress_.Begin();
  DownloadOutcome outcome = DownloadChecked(dir_, url, target, check, {},
                                            ProgressOf(progress_, what, url));
  progress_.Finish();
  return outcome;
}

void TForm1::ShowDownloadFailure(std::string_view text,
                                 const DownloadOutcome& outcome) {
  // What the player cancelled is no failure.
  if (outcome == DownloadOutcome::kCancelled) return;
  std::string shown(text);
  if (!outcome.reason.empty()) shown += "\n" + outcome.reason;
  ShowMessage(shown);
}

void TForm1::spSkinPageControl1Change() {
  const int page = spSkinPageControl1->currentIndex();
  // The index is -1 when there is no current tab.
  if (page < 0) return;
  // A named local, because shown only points into its bytes.
  const QByteArray caption = spSkinPageControl1->tabText(page).toUtf8();
  const std::string_view shown(caption.constData(),
                               static_cast<size_t>(caption.size()));
  if (shown == kProfilesPageCaption) RefreshProfiles();
  if (shown != kDownloadPageCaption) return;

  // Every catalogue into a file of its own; one that cannot be read hides
  // none of the others.
  std::vector<ConfiguredCatalogue> configured =
      ConfiguredCatalogues(dir_, catalogue_url_);
  std::vector<FetchedCatalogue> fetched;
  std::vector<std::string> unread;
  DownloadOutcome failure;
  for (size_t i = 0; i < configured.size(); ++i) {
    FetchedCatalogue f;
    // The source is moved out of configured here, so the rest of the loop must read f.source; only
    // the size of configured is still used.
    f.source = std::move(configured[i]);
    f.file = FetchedCatalogueFile(i);
    QString what = QString::fromUtf8("Каталог модов");
    if (configured.size() > 1) {
      what += " " + QString::fromStdString(DisplayUtf8(f.source.name));
    }
    const DownloadOutcome outcome = Fetch(f.source.url, f.file, what);
    // Cancelled: the list stays as it was.
    if (outcome == DownloadOutcome::kCancelled) return;
    f.read = static_cast<bool>(outcome);
    if (!f.read) {
      // Keeps the last failure only; its reason is shown when no catalogue could be read.
      // Otherwise the lines in unread name each one that failed.
      failure = outcome;
      std::string line = DisplayUtf8(f.source.name) + " (" + f.source.url + ")";
      if (!outcome.reason.empty()) line += ": " + outcome.reason;
      unread.push_back(line);
    }
    // Failed catalogues are stored too, with read false, so that positions in the vector match the
    // numbered files.
    fetched.push_back(std::move(f));
  }
  // None read: the list stays as it was, its files being untouched.
  if (unread.size() == fetched.size()) {
    ShowDownloadFailure(kCatalogueFailed, failure);
    return;
  }
  // From here catalogues_, offer_catalogue_ and the list rows must be replaced together:
  // offer_catalogue_[row] is the index in catalogues_ of the catalogue that a row came from. With
  // two sections in the first catalogue, the second unread and one section in the third, it
  // becomes {0, 0, 2}.
  catalogues_ = std::move(fetched);
  offer_catalogue_.clear();
  // Holds back repainting until the rows are filled and labelled.
  spSkinListBox1->setUpdatesEnabled(false);
  spSkinListBox1->clear();
  for (size_t i = 0; i < catalogues_.size(); ++i) {
    if (!catalogues_[i].read) continue;
    TIniFile ini(dir_, catalogues_[i].file);
    for (const std::string& section : ini.ReadSections()) {
      spSkinListBox1->AddEntry(section);
      offer_catalogue_.push_back(i);
    }
  }
  // Needs the rows and both vectors complete, as it looks up each row's catalogue.
  LabelUpdates();
  spSkinListBox1->setUpdatesEnabled(true);
  if (!unread.empty()) {
    std::string text(kSomeCataloguesFailed);
    for (const std::string& name : unread) text += "\n" + name;
    ShowMessage(text);
  }
}

// The row must be a valid row of the filled list; neither index is checked. The reference points
// into catalogues_ and ends with the next successful fetch of the catalogues.
const std::string& TForm1::OfferFile(int row) const {
  return catalogues_[offer_catalogue_[static_cast<size_t>(row)]].file;
}

void TForm1::LabelUpdates() {
  std::vector<std::vector<OfferedUpdate>> updates;
  for (const FetchedCatalogue& c : catalogues_) {
    // An unread catalogue gets an empty list instead of being skipped, so that updates has the
    // same indexes as catalogues_.
    updates.push_back(c.read ? FindUpdates(dir_, c.file)
                             : std::vector<OfferedUpdate>{});
  }
  // The smaller count keeps the index within offer_catalogue_ should the list hold more rows than
  // it.
  const int rows = std::min(spSkinListBox1->count(),
                            static_cast<int>(offer_catalogue_.size()));
  for (int row = 0; row < rows; ++row) {
    const std::string name = spSkinListBox1->EntryName(row);
    const size_t catalogue = offer_catalogue_[static_cast<size_t>(row)];
    // The label is built anew from the entry's name rather than from the shown text, so repeated
    // calls do not pile up suffixes, and a mod that has been updated loses its own.
    std::string text = DisplayUtf8(name);
    for (const OfferedUpdate& update : updates[catalogue]) {
      if (update.name == name) {
        text += " (установлена " + DisplayUtf8(update.installed) + ")";
        break;
      }
    }
    const QString shown = QString::fromStdString(text);
    QListWidgetItem* item = spSkinListBox1->item(row);
    if (item->text() != shown) item->setText(shown);
    // An entry cut at the list's edge has its whole text as tooltip; with
    // several catalogues, the tooltip names the entry's.
    const bool cut = spSkinListBox1->fontMetrics().horizontalAdvance(shown) >
                     spSkinListBox1->viewport()->width() - 8;
    QString tip = cut ? shown : QString();
    if (catalogues_.size() > 1) {
      const ConfiguredCatalogue& source = catalogues_[catalogue].source;
      const QString from = QString::fromUtf8("Каталог: ") +
                           QString::fromStdString(DisplayUtf8(source.name) +
                                                  " (" + source.url + ")");
      tip = tip.isEmpty() ? from : tip + "\n" + from;
    }
    if (item->toolTip() != tip) item->setToolTip(tip);
  }
}

void TForm1::spSkinListBox1ListBoxClick() {
  const int row = spSkinListBox1->SelectedRow();
  if (row < 0) return;
  const std::string section = spSkinListBox1->EntryName(row);

  // The row decides the file, since two catalogues may have a section of the same name.
  TIniFile ini(dir_, OfferFile(row));
  ShowValues(download_details_, ini, section);
  ShowDescription(download_details_, ini, section, StoredDescription::kPlain);

  const std::string picture_url = ini.ReadString(section, kPictureUrlKey, "");
  // The details are already filled in, so a missing or failed picture costs nothing else: no
  // message is shown and the former picture stays.
  if (Fetch(picture_url, kInetImage,
            QString::fromUtf8("Скриншот мода ") + DisplayName(section))) {
    RxGIFAnimator2->LoadFromFile(NativePath(kInetImage));
  }
}

void TForm1::spSkinButton1Click() {
  const int row = spSkinListBox1->SelectedRow();
  if (row < 0) {
    ShowMessage(kSelectModFirst);
    return;
  }
  const std::string section = spSkinListBox1->EntryName(row);
  // A copy, because OfferFile returns a reference into catalogues_, which a new fetch replaces.
  const std::string catalogue = OfferFile(row);
  // The mods it needs that its catalogue offers come first, if the user
  // wants them.
  std::vector<std::string> sections =
      OfferedRequirements(dir_, catalogue, section);
  if (!sections.empty()) {
    std::string names;
    for (const std::string& s : sections) {
      // Two names A and B come out as "«A», «B»".
      names += (names.empty() ? "«" : ", «") + DisplayUtf8(s) + "»";
    }
    const std::string text = "«" + DisplayUtf8(section) +
                             "» требует моды из каталога: " + names +
                             ".\n\nУстановить сначала их?";
    // Refusing installs nothing, not even the selected mod.
    if (!dialogs_.Confirm(this, Qs(kApplicationTitle),
                          QString::fromStdString(text),
                          AcceptOrCancel(QString::fromUtf8("Установить")))) {
      return;
    }
  }
  // The selected mod goes last, after the mods it requires.
  sections.push_back(section);
  for (const std::string& s : sections) {
    // The first failure ends the run, so the selected mod is not installed after a requirement
    // that failed. Those already installed stay, which is why the labels are renewed in either
    // case.
    if (!InstallOfferedSection(catalogue, s)) break;
  }
  LabelUpdates();
}

bool TForm1::InstallOfferedSection(const std::string& catalogue,
                                   const std::string& section) {
  // A mod installed in another version is updated in its place.
  bool update = false;
  // An offer listed by FindUpdates means the mod is installed in another version; the mode passed
  // to InstallOffered depends on it.
  for (const OfferedUpdate& offered : FindUpdates(dir_, catalogue)) {
    if (offered.name == section) update = true;
  }
  // The package's address, for the progress window.
  const std::string url =
      TIniFile(dir_, catalogue).ReadString(section, kPackageUrlKey, "");
  progress_.Begin();
  // Finds the package by catalogue and section; the address read above serves only the progress
  // text.
  const UpdateResult result = InstallOffered(
      dir_, catalogue, section,
      ProgressOf(progress_, QString::fromUtf8("Мод ") + DisplayName(section),
                 url),
      update ? InstallMode::kUpdate : InstallMode::kNew);
  progress_.Finish();
  switch (result.outcome) {
    case UpdateOutcome::kUpdated:
      // True is returned only here, after the list of installed mods has been refreshed; the
      // caller goes on to the next mod only then.
      RefreshModList();
      return true;
    case UpdateOutcome::kRefused:
      // A refusal brings its own complete text, whereas the default branch puts the general
      // failure text before the reason, if there is one.
      ShowMessage(result.Shown());
      return false;
    case UpdateOutcome::kCancelled:
      // The player asked for it: no failure.
      return false;
    default:
      ShowMessage(std::string(kModDownloadFailed) +
                  (result.reason.empty() ? "" : "\n" + result.reason));
      return false;
  }
}

}  // namespace mirvald
