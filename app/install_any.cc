// Installing whatever the user gives: packages, plain archives and folders,
// from the install button, a drop onto the window or the command line.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "catalogue/mod_import.h"
#include "formats/zip.h"
#include "mirvald_version.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

QString Utf8Text(std::string_view bytes) {
  const std::string shown = DisplayUtf8(bytes);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// A package: a .mvmd file, or a zip archive holding info.txt and
// main.patch as packages do.
bool IsPackage(const std::string& native) {
  // A folder is never a package, even when its name ends in .mvmd.
  if (!IsFile(native)) return false;
  if (FoldedName(native).ends_with(".mvmd")) return true;
  // Both members are required, so a plain archive that merely carries an info.txt still goes
  // through the import.
  return ReadMemberByBaseName(native, "info.txt", 1 << 20).has_value() &&
         ReadMemberByBaseName(native, "main.patch", 1 << 20).has_value();
}

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Web addresses are skipped one by one; a mixed drop keeps its local files.
    if (!url.isLocalFile()) continue;
    // Native paths are UTF-8 on every system.
    const QByteArray native =
        QDir::toNativeSeparators(url.toLocalFile()).toUtf8();
    files.emplace_back(native.constData(), static_cast<size_t>(native.size()));
  }
  return files;
}

}  // namespace

// A package is installed as it is. Anything else is first turned into a temporary package, so both
// kinds end in InstallMod.
void TForm1::InstallAny(const std::string& native) {
  if (IsPackage(native)) {
    InstallMod(native);
    return;
  }
  const std::string package =
      JoinNative(dir_.Resolve(".\\temp").value_or(dir_.root()),
                 "imported-" + UniqueNamePart() + ".mvmd");
  // The first attempt names no options; the import answers kChoose when the user has to pick.
  ImportRequest request{native, "", "", {}};
  ImportResult result = MakeImportPackage(dir_, request, package);
  if (result.outcome == ImportResult::Outcome::kChoose) {
    QStringList items;
    for (const std::string& option : result.options) {
      // An empty option is shown as "." but stays empty in result.options, which the request is
      // filled from.
      items << Utf8Text(option.empty() ? "." : option);
    }
    std::optional<std::vector<int>> chosen = dialogs_.ChooseItems(
        this, Utf8Text(kApplicationTitle),
        QString::fromUtf8("В «%1» несколько папок gamedata. Отметьте те, что "
                          "нужно установить: файлы нижней заменяют файлы "
                          "верхней.")
            .arg(Utf8Text(NativeBaseName(native))),
        items);
    // Cancelling and ticking nothing both end here, before anything is installed.
    if (!chosen || chosen->empty()) return;
    // The dialog's numbers index result.options, so they must be resolved before the next line
    // overwrites result.
    for (int i : *chosen) request.options.push_back(result.options[i]);
    result = MakeImportPackage(dir_, request, package);
  }
  // Covers either attempt: whatever did not write a package is reported, and there is no second
  // question.
  if (result.outcome != ImportResult::Outcome::kWritten) {
    ShowMessage(result.message);
    return;
  }
  InstallMod(package);
  // InstallMod reads the temporary package, so it is removed only afterwards.
  RemoveFile(package);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the drag was accepted, so a drag without local files is left
  // alone.
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = LocalFiles(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  for (const std::string& file : files) {
    // Guarding each file on its own means that an error caught there ends that file's install and
    // not the loop.
    RunGuarded([this, &file] { InstallAny(file); });
  }
}

}  // namespace mirvald
