/*
 * Finds the bundled noimg.gif by trying two folders in order, the second built from a path fixed
 * at compile time.
 */
#include "app/program_files.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace mirvald {

std::string_view DataFolderFromProgram() { return MIRVALD_DATA_FROM_PROGRAM; }

std::string FindProgramPlaceholder(const std::string& program_folder) {
  // Native paths are UTF-8 text.
  const QString folder = QString::fromStdString(program_folder);
  const QString data =
      folder + "/" +
      QString::fromUtf8(DataFolderFromProgram().data(),
                        static_cast<qsizetype>(DataFolderFromProgram().size()));
  for (const QString& candidate :
       {folder + "/noimg.gif", data + "/noimg.gif"}) {
    const QFileInfo file(candidate);
    if (file.isFile()) {
      // Folds the ".." of the data path: "/opt/m/bin/../share/mirvald/noimg.gif" comes back as
      // "/opt/m/share/mirvald/noimg.gif".
      return QDir::toNativeSeparators(QDir::cleanPath(file.absoluteFilePath()))
          .toStdString();
    }
  }
  return "";
}

}  // namespace mirvald
